import { useState } from 'preact/hooks';
import type { ReadonlySignal } from '@preact/signals';
import type { SignInForms } from './sign-in-forms';
import { FormMessages } from './FormMessages';

// The face shown while nobody is signed in: sign-in, account creation and password reset.
/** `notice` says why the member must sign in again, when there is a reason. */
export function AuthFace({ forms, notice }: { forms: SignInForms; notice: ReadonlySignal<string> }) {
  const { state } = forms;
  const form = state.authForm.value;
  const busy = state.busy.value;
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');

  const clearPasswords = () => {
    setPassword('');
    setConfirmation('');
  };
  const switchTo = (next: typeof form) => {
    clearPasswords();
    forms.switchForm(next);
  };
  const submit = (event: Event) => {
    event.preventDefault();
    const sent = password;
    const confirmed = confirmation;
    clearPasswords();
    if (form === 'sign_in') void forms.signIn(email, sent);
    else if (form === 'sign_up') void forms.signUp(email, sent, confirmed);
    else void forms.requestPasswordReset(email);
  };

  const label = form === 'sign_in' ? (busy ? 'Connexion…' : 'Se connecter') : form === 'sign_up' ? (busy ? 'Création…' : 'Créer mon compte') : busy ? 'Envoi…' : 'Envoyer le lien';

  return (
    <main class="face face-auth">
      <section class="auth-brand">
        <img class="brand-mark" src="/brand/quillore-mark.svg" alt="" />
        <p class="eyebrow">BIENVENUE</p>
        <h1>Zodozi Quillore</h1>
        <p>Retrouve les enseignements, les pratiques et la vie de Quillore dans un espace personnel.</p>
        {notice.value && <p class="auth-notice">{notice.value}</p>}
      </section>
      <section class="auth-panel" aria-label="Connexion à Zodozi Quillore">
        <div class="auth-switch" role="tablist">
          <button type="button" role="tab" aria-selected={form !== 'sign_up'} onClick={() => switchTo('sign_in')}>
            Connexion
          </button>
          <button type="button" role="tab" aria-selected={form === 'sign_up'} onClick={() => switchTo('sign_up')}>
            Créer un compte
          </button>
        </div>
        <form onSubmit={submit} noValidate>
          {form === 'reset' && (
            <p class="muted">
              Le lien reçu par e-mail s’ouvre dans l’interface Web configurée. Le nouveau mot de passe sera ensuite utilisable sur le Web et dans l’application Desktop.
            </p>
          )}
          <label>
            Adresse e-mail
            <input type="email" name="email" autoComplete="email" value={email} disabled={busy} onInput={(e) => setEmail(e.currentTarget.value)} />
          </label>
          {form !== 'reset' && (
            <label>
              Mot de passe
              <input
                type="password"
                name="password"
                autoComplete={form === 'sign_up' ? 'new-password' : 'current-password'}
                value={password}
                disabled={busy}
                onInput={(e) => setPassword(e.currentTarget.value)}
              />
            </label>
          )}
          {form === 'sign_up' && (
            <label>
              Confirmer le mot de passe
              <input type="password" name="confirmation" autoComplete="new-password" value={confirmation} disabled={busy} onInput={(e) => setConfirmation(e.currentTarget.value)} />
            </label>
          )}
          <button type="submit" class="primary" disabled={busy}>
            {label}
          </button>
          {form === 'sign_in' && (
            <button type="button" class="link" onClick={() => switchTo('reset')}>
              Mot de passe oublié ?
            </button>
          )}
          {form === 'reset' && (
            <button type="button" class="link" onClick={() => switchTo('sign_in')}>
              Retour à la connexion
            </button>
          )}
        </form>
        <FormMessages forms={forms} />
      </section>
    </main>
  );
}
