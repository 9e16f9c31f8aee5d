// The identity service's failures, as the member reads them.

export type AuthOperation = 'session' | 'sign_in' | 'sign_up' | 'reset' | 'update_password' | 'update_email' | 'sign_out';

export class AuthOperationError extends Error {
  override name = 'AuthOperationError';
  constructor(
    readonly code: string,
    message: string,
    readonly retryable: boolean,
  ) {
    super(message);
  }
}

function text(value: unknown): string {
  return typeof value === 'string' ? value.toLowerCase() : '';
}

function backendUnavailableMessage(status: number | null): string {
  return status === null
    ? 'Le service de comptes est temporairement indisponible.'
    : `Le service de comptes est temporairement indisponible (HTTP ${status}).`;
}

export function classifyAuthError(failure: unknown, operation: AuthOperation, online: boolean): AuthOperationError {
  if (failure instanceof AuthOperationError) return failure;
  const raw = (typeof failure === 'object' && failure !== null ? failure : {}) as Record<string, unknown>;
  const status = typeof raw.status === 'number' ? raw.status : null;
  const code = text(raw.code);
  const message = text(raw.message ?? (typeof failure === 'string' ? failure : ''));
  const networkFailure =
    (failure instanceof TypeError && message.includes('fetch')) ||
    raw.name === 'AuthRetryableFetchError' ||
    ['failed to fetch', 'fetch failed', 'networkerror'].some((needle) => message.includes(needle));

  if (operation === 'sign_in' && (code === 'invalid_credentials' || message.includes('invalid login credentials')))
    return new AuthOperationError('invalid_credentials', 'Adresse e-mail ou mot de passe incorrect.', false);
  if ((code.includes('email') && code.includes('invalid')) || message.includes('invalid email'))
    return new AuthOperationError('invalid_email', 'Saisis une adresse e-mail valide.', false);
  if (
    (operation === 'sign_up' || operation === 'update_email') &&
    (code.includes('user_already_exists') ||
      code.includes('email_exists') ||
      message.includes('already registered') ||
      message.includes('already been registered'))
  )
    return new AuthOperationError('email_already_used', 'Cette adresse e-mail est déjà associée à un compte.', false);
  if ((operation === 'sign_up' || operation === 'update_password') && (code.includes('weak_password') || message.includes('password should be at least')))
    return new AuthOperationError(
      'weak_password',
      'Ce mot de passe est trop faible. Choisis-en un plus long et difficile à deviner.',
      false,
    );
  if (
    operation !== 'sign_in' &&
    operation !== 'sign_up' &&
    operation !== 'reset' &&
    (status === 401 || code.includes('refresh_token') || code.includes('session_not_found'))
  )
    return new AuthOperationError('session_expired', 'La session a expiré. Reconnecte-toi pour reprendre la synchronisation.', false);
  // A throttling refusal may come without its status (e.g. read from the body's code alone).
  if ((status !== null && (status === 429 || status >= 500)) || (status === null && code.includes('rate_limit')))
    return new AuthOperationError('backend_unavailable', backendUnavailableMessage(status), true);
  if (online && networkFailure)
    return new AuthOperationError(
      'connection_failed',
      'Connexion au service de comptes impossible (réseau, DNS ou politique de sécurité Desktop).',
      true,
    );
  if (online && operation === 'reset')
    return new AuthOperationError('reset_failed', 'L’e-mail de réinitialisation n’a pas pu être envoyé.', true);
  if (online && (operation === 'update_password' || operation === 'update_email'))
    return new AuthOperationError('account_update_failed', 'La modification du compte n’a pas pu être enregistrée.', false);
  if (online) return new AuthOperationError('authentication_failed', 'L’opération d’authentification a échoué.', false);
  return new AuthOperationError('offline', 'Aucune connexion réseau. Les données locales déjà disponibles restent accessibles.', true);
}
