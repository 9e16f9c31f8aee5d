import { describe, expect, it } from 'vitest';
import { AuthOperationError, classifyAuthError, type AuthOperation } from './auth-errors';
import { readBackendConfiguration } from './configuration';
import { assertSyncableFormat, formatStatus } from './formats';
import { compareVersions } from './versions';

const KEY = 'sb_publishable_abcDEF123_-xyz0123456789abcdef';

describe('backend configuration', () => {
  it.each([
    ['', KEY, 'production', 'missing_url'],
    ['https://p.example.org', ' ', 'production', 'missing_publishable_key'],
    ['not a url', KEY, 'production', 'invalid_url'],
    ['https://p.example.org/rest', KEY, 'production', 'invalid_url'],
    ['https://p.example.org/?x=1', KEY, 'production', 'invalid_url'],
    ['https://p.example.org/#f', KEY, 'production', 'invalid_url'],
    ['https://user:pw@p.example.org', KEY, 'production', 'invalid_url'],
    ['ftp://p.example.org', KEY, 'production', 'invalid_url'],
    ['http://localhost:54321', KEY, 'production', 'local_url_forbidden'],
    ['http://p.example.org', KEY, 'production', 'insecure_url'],
    ['https://p.example.org', 'sb_secret_abcdefghijklmnop', 'production', 'invalid_publishable_key'],
    ['https://p.example.org', 'sb_publishable_short', 'production', 'invalid_publishable_key'],
  ])('%s / %s in %s → %s', (url, key, mode, code) => {
    const result = readBackendConfiguration(url, key, mode);
    expect(result.status === 'invalid' && result.error.code).toBe(code);
  });

  it('accepts a hosted https backend, and a local one only in development and test builds', () => {
    expect(readBackendConfiguration(' https://p.example.org/ ', KEY, 'production')).toEqual({
      status: 'valid',
      configuration: { url: 'https://p.example.org', publishableKey: KEY },
    });
    for (const mode of ['development', 'test'])
      expect(readBackendConfiguration('http://127.0.0.1:54321', KEY, mode).status).toBe('valid');
    expect(readBackendConfiguration('http://[::1]:54321', KEY, 'test').status).toBe('valid');
  });
});

describe('versions', () => {
  it('orders pre-releases as SemVer does and ignores build metadata', () => {
    const ordered = ['1.0.0-alpha', '1.0.0-alpha.1', '1.0.0-alpha.beta', '1.0.0-beta', '1.0.0-beta.2', '1.0.0-beta.11', '1.0.0-rc.1', '1.0.0'];
    for (let i = 0; i + 1 < ordered.length; i++) {
      expect(compareVersions(ordered[i]!, ordered[i + 1]!)).toBeLessThan(0);
      expect(compareVersions(ordered[i + 1]!, ordered[i]!)).toBeGreaterThan(0);
    }
    expect(compareVersions('1.0.0+build.5', '1.0.0')).toBe(0);
    expect(compareVersions('0.16.10', '0.16.9')).toBeGreaterThan(0);
  });

  it.each(['01.0.0', '1.0', 'v1.0.0', '1.0.0-', '1.0.0 '])('refuses %s', (version) => {
    expect(() => compareVersions(version, '1.0.0')).toThrow(`Version SemVer invalide : ${version}`);
  });
});

describe('format gates', () => {
  it.each([
    ['libraryPreferences', 1, 'current'],
    ['libraryPreferences', 2, 'future'],
    ['libraryPreferences', 0, 'too_old'],
    ['libraryPreferences', '1', 'too_old'],
    ['sqlCipher', 1, 'read_only'],
    ['sqlCipher', 2, 'current'],
  ] as const)('%s v%s is %s', (kind, version, status) => expect(formatStatus(kind, version)).toBe(status));

  it('refuses to sync what it cannot write', () => {
    expect(() => assertSyncableFormat('userSync', 2)).toThrow('Ce contenu nécessite une version plus récente d’Zodozi Quillore.');
    expect(() => assertSyncableFormat('sqlCipher', 1)).toThrow(
      'Ce format ne peut pas être synchronisé par cette version. La donnée locale est conservée.',
    );
    expect(() => assertSyncableFormat('userSync', 1)).not.toThrow();
  });
});

describe('auth error classification', () => {
  it.each([
    ['sign_in', { code: 'invalid_credentials', status: 400 }, true, 'invalid_credentials', false],
    ['sign_in', { message: 'Invalid login credentials' }, true, 'invalid_credentials', false],
    ['sign_up', { code: 'email_address_invalid' }, true, 'invalid_email', false],
    ['sign_up', { code: 'user_already_exists', status: 422 }, true, 'email_already_used', false],
    ['sign_in', { code: 'user_already_exists', status: 422 }, true, 'authentication_failed', false],
    ['update_email', { message: 'A user with this email address has already been registered' }, true, 'email_already_used', false],
    ['sign_up', { code: 'weak_password' }, true, 'weak_password', false],
    ['update_password', { status: 401 }, true, 'session_expired', false],
    ['sign_in', { status: 401 }, true, 'authentication_failed', false],
    ['session', { code: 'refresh_token_not_found', status: 400 }, true, 'session_expired', false],
    ['sign_in', { status: 503 }, true, 'backend_unavailable', true],
    ['sign_out', { status: 429 }, false, 'backend_unavailable', true],
    ['sign_in', new TypeError('Failed to fetch'), true, 'connection_failed', true],
    ['reset', { status: 400, message: 'bad' }, true, 'reset_failed', true],
    ['update_email', { status: 400 }, true, 'account_update_failed', false],
    ['session', new TypeError('Failed to fetch'), false, 'offline', true],
  ] as Array<[AuthOperation, unknown, boolean, string, boolean]>)('%s %j online=%s → %s', (operation, failure, online, code, retryable) => {
    const error = classifyAuthError(failure, operation, online);
    expect(error).toBeInstanceOf(AuthOperationError);
    expect([error.code, error.retryable]).toEqual([code, retryable]);
  });

  it('writes the status into the unavailable message and passes its own errors through', () => {
    expect(classifyAuthError({ status: 503 }, 'sign_in', true).message).toBe(
      'Le service de comptes est temporairement indisponible (HTTP 503).',
    );
    const own = new AuthOperationError('configuration', 'Le service de comptes n’est pas disponible.', false);
    expect(classifyAuthError(own, 'session', true)).toBe(own);
  });

  it('leaves the parenthesis out of the unavailable message when the refusal carries no status', () => {
    const error = classifyAuthError({ code: 'over_email_send_rate_limit', message: 'email rate limit exceeded' }, 'reset', true);
    expect([error.code, error.message, error.retryable]).toEqual([
      'backend_unavailable',
      'Le service de comptes est temporairement indisponible.',
      true,
    ]);
  });
});
