import { signal } from '@preact/signals';
import { useEffect } from 'preact/hooks';
import { detectRuntime, type Runtime } from './runtime';

// Faces of the window. The member's space and the authentication face grow from here.
const applicationReady = signal(false);
const runtime = signal<Runtime>('web');

function LoadingFace() {
  return (
    <main class="face face-loading" aria-busy="true">
      <img class="brand-mark" src="/brand/quillore-mark.svg" alt="" />
      <h1>Zodozi Quillore</h1>
      <p class="muted">Chargement…</p>
    </main>
  );
}

function WelcomeFace() {
  return (
    <main class="face face-welcome">
      <img class="brand-mark" src="/brand/quillore-mark.svg" alt="" />
      <h1>Zodozi Quillore</h1>
      <p>La connexion à l’espace membre arrive bientôt.</p>
      <p class="muted">{runtime.value === 'desktop' ? 'Application de bureau' : 'Version web'}</p>
    </main>
  );
}

export function App() {
  useEffect(() => {
    runtime.value = detectRuntime(globalThis);
    applicationReady.value = true;
  }, []);
  return applicationReady.value ? <WelcomeFace /> : <LoadingFace />;
}
