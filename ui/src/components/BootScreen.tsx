import AppLogo from './AppLogo';
import { LOADING } from '../texts/frame';

/** The brand mark and a spinner, shown until the lock state and the settings are known. */
export default function BootScreen() {
  return (
    <div className="boot-screen">
      <div className="boot-mark">
        <AppLogo size={48} />
      </div>
      <div className="spinner" role="status" aria-label={LOADING} />
    </div>
  );
}
