// The account's access profile and editorial capabilities, as the backend answers them.

import { textOr as text } from '../../content/json-values';

export interface AccessProfile {
  id: string;
  email: string;
  displayName: string;
  updatedAt: string;
  status: 'active' | 'suspended';
}

export interface EditorialCapabilities {
  canEdit: boolean;
  canPublish: boolean;
  isAdmin: boolean;
}


// null when the account has no profile (an answer without an id).
export function readAccessProfile(answer: unknown): AccessProfile | null {
  const raw = (typeof answer === 'object' && answer !== null ? answer : {}) as Record<string, unknown>;
  const id = text(raw.id);
  if (!id) return null;
  return {
    id,
    email: text(raw.email),
    displayName: text(raw.displayName),
    updatedAt: text(raw.updatedAt),
    status: raw.status === 'suspended' ? 'suspended' : 'active',
  };
}

export function readEditorialCapabilities(answer: unknown): EditorialCapabilities {
  const raw = (typeof answer === 'object' && answer !== null ? answer : {}) as Record<string, unknown>;
  return { canEdit: raw.canEdit === true, canPublish: raw.canPublish === true, isAdmin: raw.isAdmin === true };
}

// The backend's refusals of access functions, in the member's words.
export function accessErrorMessage(message: string): string {
  if (message.includes('editorial role required: admin')) return 'Ton compte ne possède pas le rôle administrateur.';
  if (message.includes('cannot suspend own profile')) return 'Tu ne peux pas suspendre ton propre profil administrateur.';
  if (message.includes('access group name already exists')) return 'Un groupe porte déjà ce nom.';
  return message;
}
