// The sign-in, sign-up and reset forms and the account's security forms: one operation at a time,
// each checked before anything is sent, with its error or success shown under the form.

import { signal } from '@preact/signals';
import { failureMessage } from '../../content/failure-message';
import { checkEmail, checkEmailChange, checkPasswordChange, checkSignIn, checkSignUp } from '../backend/account-forms';
import type { IdentityService } from '../backend/identity';
import type { AccessProfile } from '../backend/profile';

export type AuthForm = 'sign_in' | 'sign_up' | 'reset';

export const AUTH_MESSAGES = {
  suspended: 'Ce profil est suspendu : les contenus centraux restent indisponibles.',
  signUpConfirm: 'Compte créé. Consulte ton e-mail et confirme ton adresse avant de te connecter.',
  signUpDone: 'Compte créé et connecté.',
  resetSent: 'Si un compte correspond à cette adresse, un e-mail de réinitialisation a été envoyé.',
  recovery: 'Le lien de récupération est validé. Choisis maintenant un nouveau mot de passe.',
  emailUnknown: 'L’adresse e-mail du compte est indisponible.',
  passwordChanged: 'Le mot de passe a été modifié.',
  emailChangeRequested: 'Demande enregistrée. Confirme le changement depuis le ou les e-mails envoyés avant qu’il prenne effet.',
  emailChanged: 'L’adresse e-mail a été modifiée.',
} as const;

export interface SignInFormsPorts {
  identity: Pick<IdentityService, 'signIn' | 'signUp' | 'requestPasswordReset' | 'updatePassword' | 'updateEmail'>;
  /** Loads the session again after an operation changed it. */
  loadSession(): Promise<void>;
  authenticated(): boolean;
  profile(): AccessProfile | null;
  /** The signed-in account's e-mail address, when known. */
  email(): string | undefined;
  notify(text: string, error?: boolean): void;
}

export function createSignInForms(ports: SignInFormsPorts) {
  const state = {
    busy: signal(false),
    authForm: signal<AuthForm>('sign_in'),
    formError: signal(''),
    formSuccess: signal(''),
    /** A recovery link was followed: the new password needs no current one. */
    recovery: signal(false),
  };
  const { identity } = ports;

  /** Runs one operation at a time; its failure shows as the form's error. */
  async function run(body: () => Promise<void>) {
    if (state.busy.value) return;
    state.busy.value = true;
    state.formError.value = '';
    state.formSuccess.value = '';
    try {
      await body();
    } catch (failure) {
      state.formError.value = failureMessage(failure, 'L’opération d’authentification a échoué.');
    } finally {
      state.busy.value = false;
    }
  }

  function switchForm(form: AuthForm) {
    state.authForm.value = form;
    state.formError.value = '';
    state.formSuccess.value = '';
  }

  /** Each returns false when a form check refused the input (nothing was sent). */
  function refuse(problem: string | null): boolean {
    if (problem === null) return false;
    state.formError.value = problem;
    state.formSuccess.value = '';
    return true;
  }

  async function signIn(email: string, password: string): Promise<boolean> {
    if (refuse(checkSignIn(email, password))) return false;
    await run(async () => {
      await identity.signIn(email, password);
      await ports.loadSession();
      const profile = ports.profile();
      if (!ports.authenticated()) return;
      if (profile?.status === 'suspended') ports.notify(AUTH_MESSAGES.suspended, true);
      else ports.notify(profile?.displayName ? `Connecté comme ${profile.displayName}.` : 'Connecté.');
    });
    return true;
  }

  async function signUp(email: string, password: string, confirmation: string): Promise<boolean> {
    if (refuse(checkSignUp(email, password, confirmation))) return false;
    await run(async () => {
      const { confirmationRequired } = await identity.signUp(email, password);
      if (confirmationRequired) {
        state.formSuccess.value = AUTH_MESSAGES.signUpConfirm;
        return;
      }
      await ports.loadSession();
      state.formSuccess.value = AUTH_MESSAGES.signUpDone;
    });
    return true;
  }

  async function requestPasswordReset(email: string): Promise<boolean> {
    if (refuse(checkEmail(email))) return false;
    await run(async () => {
      await identity.requestPasswordReset(email);
      state.formSuccess.value = AUTH_MESSAGES.resetSent;
    });
    return true;
  }

  async function changePassword(currentPassword: string, newPassword: string, confirmation: string): Promise<boolean> {
    const recovery = state.recovery.value;
    if (refuse(checkPasswordChange(recovery, currentPassword, newPassword, confirmation))) return false;
    await run(async () => {
      const email = ports.email();
      if (!email) throw new Error(AUTH_MESSAGES.emailUnknown);
      // Outside a recovery link the member proves who they are first.
      if (!recovery) await identity.signIn(email, currentPassword);
      await identity.updatePassword(newPassword);
      state.recovery.value = false;
      state.formSuccess.value = AUTH_MESSAGES.passwordChanged;
    });
    return true;
  }

  async function changeEmail(currentPassword: string, newEmail: string): Promise<boolean> {
    if (refuse(checkEmailChange(currentPassword, newEmail))) return false;
    await run(async () => {
      const email = ports.email();
      if (!email) throw new Error(AUTH_MESSAGES.emailUnknown);
      await identity.signIn(email, currentPassword);
      const { confirmationRequired } = await identity.updateEmail(newEmail);
      if (!confirmationRequired) await ports.loadSession();
      state.formSuccess.value = confirmationRequired ? AUTH_MESSAGES.emailChangeRequested : AUTH_MESSAGES.emailChanged;
    });
    return true;
  }

  /** A recovery link opened the window: the password form comes next. */
  function startRecovery() {
    state.recovery.value = true;
    state.formSuccess.value = AUTH_MESSAGES.recovery;
  }

  return { state, run, switchForm, signIn, signUp, requestPasswordReset, changePassword, changeEmail, startRecovery };
}

export type SignInForms = ReturnType<typeof createSignInForms>;
