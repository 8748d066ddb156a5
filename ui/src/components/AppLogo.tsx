import appIconUrl from './app-icon.png';

interface AppLogoProps {
  size?: number;
}

/** The brand mark: the application icon at `size` by `size` points. */
export default function AppLogo({ size = 28 }: AppLogoProps) {
  return (
    <img
      className="app-logo"
      src={appIconUrl}
      alt="Vennic"
      width={size}
      height={size}
      draggable={false}
    />
  );
}
