// The backend this build talks to: baked in at build time (production: the hosted project;
// development and test: the local stand-in), never read at run time, checked once.

import { readBackendConfiguration } from './configuration';

export const backendConfiguration = readBackendConfiguration(
  import.meta.env.VITE_BACKEND_URL,
  import.meta.env.VITE_BACKEND_PUBLISHABLE_KEY,
  import.meta.env.MODE,
);
