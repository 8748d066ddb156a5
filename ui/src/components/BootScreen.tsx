import AppLogo from './AppLogo';

interface BootScreenProps {
  /** Shows the spinner while the first answer of the back end is awaited. */
  busy: boolean;
}

export default function BootScreen({ busy }: BootScreenProps) {
  return (
    <div className="boot-screen">
      <div className="boot-mark">
        <AppLogo size={48} />
      </div>
      <div className="boot-name">Vennic</div>
      {busy && <div className="spinner" role="status" aria-label="Загрузка" />}
    </div>
  );
}
