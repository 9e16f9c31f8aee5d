// The backend configuration baked into a build, checked before any client is made.

export type BuildMode = 'production' | 'development' | 'test';

export type BackendConfiguration =
  | { status: 'valid'; configuration: { url: string; publishableKey: string } }
  | { status: 'invalid'; error: { code: string; message: string } };

// The backend's publishable keys: this prefix, then at least 12 of [A-Za-z0-9_-].
const PUBLISHABLE_KEY = /^sb_publishable_[A-Za-z0-9_-]{12,}$/;
const LOCAL_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]']);

const invalid = (code: string, message: string): BackendConfiguration => ({ status: 'invalid', error: { code, message } });
const INVALID_URL = 'L’URL publique Supabase de cette compilation est invalide.';

export function readBackendConfiguration(rawUrl: string | undefined, rawKey: string | undefined, mode: string): BackendConfiguration {
  const url = (rawUrl ?? '').trim();
  const key = (rawKey ?? '').trim();
  if (!url) return invalid('missing_url', 'L’URL publique Supabase manque dans cette compilation.');
  if (!key) return invalid('missing_publishable_key', 'La clé publique Supabase manque dans cette compilation.');
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return invalid('invalid_url', INVALID_URL);
  }
  if (
    parsed.username ||
    parsed.password ||
    parsed.search ||
    parsed.hash ||
    url.includes('?') ||
    url.includes('#') ||
    parsed.pathname !== '/' ||
    (parsed.protocol !== 'http:' && parsed.protocol !== 'https:')
  )
    return invalid('invalid_url', INVALID_URL);
  const local = LOCAL_HOSTS.has(parsed.hostname.toLowerCase()) || LOCAL_HOSTS.has(parsed.host.toLowerCase());
  if (local && mode !== 'development' && mode !== 'test')
    return invalid('local_url_forbidden', 'Une compilation normale ne peut pas utiliser un backend Supabase local.');
  if (parsed.protocol !== 'https:' && !local) return invalid('insecure_url', 'L’URL publique Supabase distante doit utiliser HTTPS.');
  if (!PUBLISHABLE_KEY.test(key)) return invalid('invalid_publishable_key', 'La clé Supabase doit être une clé publique publiable.');
  return { status: 'valid', configuration: { url: parsed.toString().replace(/\/$/, ''), publishableKey: key } };
}
