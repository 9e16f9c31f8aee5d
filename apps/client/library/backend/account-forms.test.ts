import { describe, expect, it } from 'vitest';
import { checkEmail, checkEmailChange, checkPasswordChange, checkSignIn, checkSignUp } from './account-forms';
import { accessErrorMessage, readAccessProfile, readEditorialCapabilities } from './profile';

describe('account forms', () => {
  it.each([
    ['membre@demo.vorameline.test', null],
    ['  a@b.c ', null],
    ['a@b', 'Saisis une adresse e-mail valide.'],
    ['a b@c.d', 'Saisis une adresse e-mail valide.'],
    ['@c.d', 'Saisis une adresse e-mail valide.'],
    ['', 'Saisis une adresse e-mail valide.'],
  ])('%j → %s', (email, message) => expect(checkEmail(email)).toBe(message));

  it('reports the first failing check of each form', () => {
    expect(checkSignIn('x', '')).toBe('Saisis une adresse e-mail valide.');
    expect(checkSignIn('a@b.c', '')).toBe('Saisis ton mot de passe.');
    expect(checkSignUp('a@b.c', 'pw', 'pW')).toBe('Les deux mots de passe ne correspondent pas.');
    expect(checkPasswordChange(false, '', 'n', 'n')).toBe('Saisis ton mot de passe actuel pour confirmer ton identité.');
    expect(checkPasswordChange(true, '', '', '')).toBe('Saisis un mot de passe.');
    expect(checkPasswordChange(true, '', 'n', 'n')).toBeNull();
    expect(checkEmailChange('pw', 'nouvelle')).toBe('Saisis une adresse e-mail valide.');
  });
});

describe('access profile', () => {
  it('reads what the backend answers, strictly', () => {
    expect(readAccessProfile({ id: 'u', status: 'suspended', displayName: 3 })).toEqual({
      id: 'u',
      email: '',
      displayName: '',
      updatedAt: '',
      status: 'suspended',
    });
    expect(readAccessProfile({ email: 'x' })).toBeNull();
    expect(readEditorialCapabilities({ canEdit: 'true', isAdmin: true })).toEqual({ canEdit: false, canPublish: false, isAdmin: true });
    expect(accessErrorMessage('ERROR: editorial role required: admin')).toBe('Ton compte ne possède pas le rôle administrateur.');
  });
});
