// The backend this build talks to: baked in at build time (production: the hosted project;
// development and test: the local stand-in), never read at run time.

export interface BackendSettings {
  url: string;
  publishableKey: string;
  mode: string;
}

export const backendSettings: BackendSettings = {
  url: import.meta.env.VITE_BACKEND_URL ?? '',
  publishableKey: import.meta.env.VITE_BACKEND_PUBLISHABLE_KEY ?? '',
  mode: import.meta.env.MODE,
};
