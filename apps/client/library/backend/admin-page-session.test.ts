import { describe, expect, it } from 'vitest';
import { createAdminPageSession, type AdminPageEntry } from './admin-page-session';
import { ADMIN_ENTRY, writeGate } from './fake-admin-backend';

function session(entry: Partial<AdminPageEntry> = {}, reload: () => Promise<void> = async () => undefined) {
  let reloads = 0;
  const page = createAdminPageSession({ ...ADMIN_ENTRY, ...entry }, () => (reloads++, reload()));
  return { page, reloads: () => reloads };
}

describe('administration page loading', () => {
  it.each<[string, Partial<AdminPageEntry>, string, string]>([
    ['no identity service', { identityAvailable: () => false }, 'unconfigured', ''],
    ['nobody signed in', { currentIdentity: async () => null }, 'signed_out', ''],
    ['a member without the administrator role', { capabilities: async () => ({ isAdmin: false }) }, 'not_admin', ''],
    ['an identity that cannot be read', { currentIdentity: () => Promise.reject(new Error('Connexion impossible.')) }, 'failed', 'Connexion impossible.'],
    ['capabilities that cannot be read', { capabilities: () => Promise.reject(new Error('Trop lent.')) }, 'failed', 'Trop lent.'],
  ])('%s stops at its panel without the dashboard', async (_case, entry, phase, error) => {
    const { page, reloads } = session(entry);
    expect(page.phase.value).toBe('loading');
    await page.load();
    expect(page.phase.value).toBe(phase);
    expect(page.error.value).toBe(error);
    expect(reloads()).toBe(0);
  });

  it('gives an administrator the dashboard once, however often the page is shown', async () => {
    const { page, reloads } = session();
    await Promise.all([page.open(), page.open()]);
    await page.open();
    expect([page.phase.value, page.error.value, reloads()]).toEqual(['admin', '', 1]);
  });

  it('shows a dashboard that cannot be read as the error, on the administrator page', async () => {
    const { page } = session({}, () => Promise.reject(new Error('Un refus.')));
    await page.load();
    expect([page.phase.value, page.error.value]).toEqual(['admin', 'Un refus.']);
  });
});

describe('administration page actions', () => {
  it('run one at a time: busy and without old texts during the call, then the reload, the form reset and the success text', async () => {
    const { page, reloads } = session();
    await page.load();
    page.error.value = 'une erreur passée';
    const gate = writeGate();
    const release = gate.hold();
    const order: string[] = [];
    const acting = page.act(() => gate.pass().then(() => order.push('call')), 'Enregistré.', () => order.push(`done after ${reloads()} reloads`));
    expect([page.busy.value, page.error.value, page.success.value]).toEqual([true, '', '']);
    await page.act(async () => order.push('second call'), 'Autre.');
    release();
    await acting;
    expect(order).toEqual(['call', 'done after 2 reloads']);
    expect([page.busy.value, page.success.value]).toEqual([false, 'Enregistré.']);
  });

  it('show a failure as the error, without the reload', async () => {
    const { page, reloads } = session();
    await page.load();
    let done = false;
    await page.act(() => Promise.reject(new Error('Refusé.')), 'Enregistré.', () => (done = true));
    expect([page.busy.value, page.error.value, page.success.value, done, reloads()]).toEqual([false, 'Refusé.', '', false, 1]);
  });
});
