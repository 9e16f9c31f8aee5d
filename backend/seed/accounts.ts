// Demo accounts of a local backend. Addresses and passwords are settings
// (environment) with local defaults, listed in README.md; they exist only in
// a developer's own database and nothing of them is built into the program.
// Fixed ids so seed/demo.sql can give them roles and groups.

export interface DemoAccount {
  id: string;
  setting: string;
  email: string;
  password: string;
  displayName: string;
  status: "active" | "suspended";
}

const ACCOUNTS = [
  { id: "00000000-0000-4000-8000-0000000000b1", setting: "MEMBER", email: "membre@demo.vorameline.test", password: "membre-demo", displayName: "Membre de démonstration", status: "active" },
  { id: "00000000-0000-4000-8000-0000000000e1", setting: "EDITOR", email: "editeur@demo.vorameline.test", password: "editeur-demo", displayName: "Éditeur de démonstration", status: "active" },
  { id: "00000000-0000-4000-8000-0000000000a1", setting: "ADMIN", email: "admin@demo.vorameline.test", password: "admin-demo", displayName: "Administrateur de démonstration", status: "active" },
  { id: "00000000-0000-4000-8000-0000000000c1", setting: "SUSPENDED", email: "suspendu@demo.vorameline.test", password: "suspendu-demo", displayName: "Membre suspendu", status: "suspended" },
] as const;

// VORAMELINE_DEMO_<ROLE>_EMAIL / _PASSWORD override the defaults.
export function demoAccounts(env: NodeJS.ProcessEnv = process.env): DemoAccount[] {
  return ACCOUNTS.map((account) => ({
    ...account,
    email: env[`VORAMELINE_DEMO_${account.setting}_EMAIL`]?.trim() || account.email,
    password: env[`VORAMELINE_DEMO_${account.setting}_PASSWORD`] || account.password,
  }));
}
