// What every validator of the content model returns: it never throws, it lists French messages in
// the order the faults were found, and it is valid exactly when there is none.

export interface Validation {
  valid: boolean;
  errors: string[];
}

export function validation(errors: string[]): Validation {
  return { valid: errors.length === 0, errors };
}
