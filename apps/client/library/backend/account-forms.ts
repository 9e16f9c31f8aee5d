// Checks of the account forms, run before anything is sent: the first failing one is shown.

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/u;

export function checkEmail(email: string): string | null {
  return EMAIL.test(email.trim()) ? null : 'Saisis une adresse e-mail valide.';
}

export function checkSignIn(email: string, password: string): string | null {
  return checkEmail(email) ?? (password ? null : 'Saisis ton mot de passe.');
}

export function checkSignUp(email: string, password: string, confirmation: string): string | null {
  return checkSignIn(email, password) ?? (confirmation === password ? null : 'Les deux mots de passe ne correspondent pas.');
}

export function checkPasswordChange(
  recovery: boolean,
  currentPassword: string,
  newPassword: string,
  confirmation: string,
): string | null {
  if (!recovery && !currentPassword) return 'Saisis ton mot de passe actuel pour confirmer ton identité.';
  if (!newPassword) return 'Saisis un mot de passe.';
  return confirmation === newPassword ? null : 'Les deux mots de passe ne correspondent pas.';
}

export function checkEmailChange(currentPassword: string, newEmail: string): string | null {
  return currentPassword ? checkEmail(newEmail) : 'Saisis ton mot de passe actuel pour confirmer ton identité.';
}
