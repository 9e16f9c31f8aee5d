import { render } from 'preact';
import { App } from './library/shell/App';
import { createPageServices } from './library/shell/page-services';
import { createShell } from './library/shell/shell-state';
import './library/shell/shell.css';
import { applyStoredTheme } from './library/shell/theme';

applyStoredTheme(globalThis);
const shell = createShell(createPageServices(globalThis));
const root = document.getElementById('app');
if (root) render(<App shell={shell} />, root);
