import { describe, expect, it } from 'vitest';
import { routeForPath, type PageRoute } from './routes';

describe('page for a path', () => {
  it.each<[string, PageRoute]>([
    ['/', { page: 'space' }],
    ['/index.html', { page: 'space' }],
    ['/admin', { page: 'admin', path: '/admin' }],
    ['/admin/', { page: 'admin', path: '/admin' }],
    ['/admin/icons', { page: 'admin', path: '/admin/icons' }],
    ['/admin/images/', { page: 'admin', path: '/admin/images' }],
    ['/admin/access', { page: 'admin', path: '/admin/access' }],
    ['/admin/access/', { page: 'admin', path: '/admin/access' }],
    ['/admin/academy', { page: 'admin', path: '/admin/academy' }],
    ['', { page: 'not_found' }],
    ['//', { page: 'not_found' }],
    ['/index.html/', { page: 'not_found' }],
    ['/admin//', { page: 'not_found' }],
    ['/admin/access/extra', { page: 'not_found' }],
    ['/Admin/access', { page: 'not_found' }],
    ['/administration', { page: 'not_found' }],
    ['/library', { page: 'not_found' }],
  ])('%j → %j', (path, route) => {
    expect(routeForPath(path)).toEqual(route);
  });
});
