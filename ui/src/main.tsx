import { createRoot } from 'react-dom/client';
// The shared stylesheet comes first, so each component's own rules refine
// the shared classes instead of being overridden by them.
import './styles.css';
import App from './App';
import { askSecurityStatusEarly } from './state/app/useStartup';

askSecurityStatusEarly();
createRoot(document.getElementById('root')!).render(<App />);
