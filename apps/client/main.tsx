import { render } from 'preact';
import { AdminApp } from './admin/frame/AdminApp';
import { App } from './library/shell/App';
import { createPageServices } from './library/shell/page-services';
import { PageNotFound } from './library/shell/PageNotFound';
import { routeForPath } from './library/shell/routes';
import { createShell } from './library/shell/shell-state';
import './library/shell/shell.css';
import { createTheme } from './library/shell/theme';

const theme = createTheme(globalThis);
theme.applyStored();
const route = routeForPath(globalThis.location.pathname);
const root = document.getElementById('app');
if (root) {
  if (route.page === 'not_found') {
    render(<PageNotFound />, root);
  } else {
    const services = createPageServices(globalThis);
    const shell = createShell(services);
    if (route.page === 'space') render(<App shell={shell} theme={theme} />, root);
    else
      render(
        <AdminApp
          shell={shell}
          services={services}
          path={route.path}
          open={(location) => globalThis.location.assign(location)}
          confirm={(question) => globalThis.confirm(question)}
        />,
        root,
      );
  }
}
