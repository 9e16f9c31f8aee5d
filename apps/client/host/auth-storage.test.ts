import { describe, expect, it } from 'vitest';
import { createHostSessionStorage, openExternalLink } from './auth-storage';

describe('host session storage', () => {
  it('keeps, reads and forgets values through the host', async () => {
    const kept = new Map<string, string>();
    const calls: string[] = [];
    const storage = createHostSessionStorage(async (cmd, args) => {
      const { key, value } = (args as { request: { key: string; value?: string } }).request;
      calls.push(cmd);
      if (cmd === 'desktop_auth_storage_set') kept.set(key, value!);
      if (cmd === 'desktop_auth_storage_remove') kept.delete(key);
      return cmd === 'desktop_auth_storage_get' ? (kept.get(key) ?? null) : null;
    });
    expect(await storage.getItem('sb-auth')).toBeNull();
    await storage.setItem('sb-auth', '{"access_token":"t"}');
    expect(await storage.getItem('sb-auth')).toBe('{"access_token":"t"}');
    await storage.removeItem('sb-auth');
    expect(await storage.getItem('sb-auth')).toBeNull();
    expect(calls).toEqual([
      'desktop_auth_storage_get',
      'desktop_auth_storage_set',
      'desktop_auth_storage_get',
      'desktop_auth_storage_remove',
      'desktop_auth_storage_get',
    ]);
  });

  it('lets a refusal of the credential store reach the auth client', async () => {
    const storage = createHostSessionStorage(async () => Promise.reject('le coffre natif ne permet pas de conserver la session'));
    await expect(storage.setItem('k', 'v')).rejects.toBe('le coffre natif ne permet pas de conserver la session');
  });

  it('asks the host to open links', async () => {
    const calls: unknown[] = [];
    await openExternalLink(async (cmd, args) => calls.push([cmd, args]), 'https://quillore.example');
    expect(calls).toEqual([['open_external_link', { request: { url: 'https://quillore.example' } }]]);
  });
});
