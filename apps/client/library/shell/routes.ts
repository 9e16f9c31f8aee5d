// Which page the window's path opens. The host answers every path without an extension with the
// same page, so the client decides here, and an unknown path gets a face of its own.

import { ADMIN_PATHS, type AdminPath } from './navigation';

export type PageRoute = { page: 'space' } | { page: 'admin'; path: AdminPath } | { page: 'not_found' };

export function routeForPath(pathname: string): PageRoute {
  if (pathname === '/' || pathname === '/index.html') return { page: 'space' };
  // "/admin/access/" is the same page as "/admin/access".
  const bare = pathname.length > 1 && pathname.endsWith('/') ? pathname.slice(0, -1) : pathname;
  const admin = ADMIN_PATHS.find((path) => path === bare);
  return admin ? { page: 'admin', path: admin } : { page: 'not_found' };
}
