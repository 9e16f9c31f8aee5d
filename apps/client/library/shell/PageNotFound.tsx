// The face of a path the window has no page for.
export function PageNotFound() {
  return (
    <main class="face page-not-found">
      <img class="brand-mark" src="/brand/quillore-mark.svg" alt="" />
      <h1>Page introuvable</h1>
      <p class="muted">Cette adresse ne correspond à aucune page.</p>
      <a href="/#/">Retour à Zodozi Quillore</a>
    </main>
  );
}
