// What a failure says to the member: its own message, else the caller's fallback.

export const failureMessage = (failure: unknown, fallback = ''): string =>
  failure instanceof Error && failure.message ? failure.message : typeof failure === 'string' && failure ? failure : fallback;

/** The machine-readable code some failures carry (the identity service's, for one); '' without. */
export const failureCode = (failure: unknown): string =>
  typeof failure === 'object' && failure !== null && typeof (failure as { code?: unknown }).code === 'string' ? (failure as { code: string }).code : '';
