import { render } from 'preact';
import { App } from './library/shell/App';
import './library/shell/shell.css';

const root = document.getElementById('app');
if (root) render(<App />, root);
