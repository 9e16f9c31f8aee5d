import { render } from 'preact';
import { App } from './library/shell/App';
import { createPageServices } from './library/shell/page-services';
import { createShell } from './library/shell/shell-state';
import './library/shell/shell.css';
import { createTheme } from './library/shell/theme';

const theme = createTheme(globalThis);
theme.applyStored();
const shell = createShell(createPageServices(globalThis));
const root = document.getElementById('app');
if (root) render(<App shell={shell} theme={theme} />, root);
