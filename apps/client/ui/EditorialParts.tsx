// Pieces every editorial administration page shows alike: the sign-in card of an editorial account
// and the dismissible "Erreur" / "Terminé" notices. Each page keeps its own class names.
import { useState } from 'preact/hooks';

export interface PageToast {
  id: number;
  kind: 'error' | 'done';
  text: string;
}

export function PageToasts({ class: className, toasts, dismiss }: { class: string; toasts: readonly PageToast[]; dismiss(id: number): void }) {
  if (toasts.length === 0) return null;
  return (
    <div class={className}>
      {toasts.map((toast) => (
        <div key={toast.id} class={`toast toast-${toast.kind}`} role={toast.kind === 'error' ? 'alert' : 'status'}>
          <strong>{toast.kind === 'error' ? 'Erreur' : 'Terminé'}</strong>
          <p>{toast.text}</p>
          <button type="button" aria-label="Fermer" onClick={() => dismiss(toast.id)}>
            ×
          </button>
        </div>
      ))}
    </div>
  );
}

export function EditorialSignInCard({
  class: className,
  note,
  busy,
  signIn,
}: {
  class: string;
  note?: string;
  busy: boolean;
  signIn(email: string, password: string): unknown;
}) {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  return (
    <section class={className}>
      <p class="eyebrow">CONNEXION</p>
      <h1>Compte éditorial</h1>
      {note && <p>{note}</p>}
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void signIn(email, password);
        }}
      >
        <label>
          E-mail
          <input name="email" type="email" autoComplete="username" value={email} onInput={(e) => setEmail(e.currentTarget.value)} />
        </label>
        <label>
          Mot de passe
          <input name="password" type="password" autoComplete="current-password" value={password} onInput={(e) => setPassword(e.currentTarget.value)} />
        </label>
        <button type="submit" class="primary" disabled={busy}>
          Se connecter
        </button>
      </form>
    </section>
  );
}
