// The backend's refusals of academy functions, as the member and the academy's administrators read
// them: a few known causes in French, anything else in the backend's own words.

const REFUSALS: ReadonlyArray<readonly [string, string]> = [
  ['editorial role required: admin', 'Ton compte ne possède pas le rôle administrateur.'],
  ['user is not eligible', 'Cette personne ne remplit pas encore toutes les conditions.'],
  ['automatic qualification requires at least one condition', 'Une qualification automatique doit avoir au moins une condition.'],
];

export function academyErrorMessage(message: string): string {
  return REFUSALS.find(([raw]) => message.includes(raw))?.[1] ?? message;
}
