// The client's layers, from the bottom: model (content/, reader/model/), adapters (host/,
// library/backend|account|sync/), features (reader/ outside its model, library/<feature>/,
// admin/<feature>/), app (library/shell/, admin/frame/, main.tsx). Beside the adapters, the shared
// interface pieces (ui/: focus, dialogs, live regions) sit on the model and serve features and app. A file imports its own
// layer's folders below it or lower layers, features never import each other, and nothing but
// tests and benchmarks reaches the test support (testing/ and the fakes and fixtures beside the
// code they stand in for). Type-only imports count.

const MODEL = '^(content|reader/model)/';
const ADAPTERS = '^(host|library/(backend|account|sync))/';
const FEATURE_FOLDERS = '(reader|library/(browse|offline|academy|practices|settings|updates|auth)|admin/(?!frame/)[^/]+)';
const FEATURES = `^${FEATURE_FOLDERS}/`;
const APP = '^(library/shell/|admin/frame/|main\\.tsx$)';
const SHARED_UI = '^ui/';
const TESTS = '\\.(test|bench)\\.tsx?$';
const TEST_SUPPORT = '(^testing/|/fake-[^/]+$|-fakes\\.ts$|-fixtures\\.ts$)';
const PREACT = '^node_modules/(preact|@preact)/';

module.exports = {
  forbidden: [
    {
      name: 'no-cycles',
      severity: 'error',
      comment: 'No module reaches itself again, type-only imports included.',
      from: {},
      to: { circular: true },
    },
    {
      name: 'model-imports-only-model',
      severity: 'error',
      comment: 'The model is pure: it imports only the model (its tests may also use test support).',
      from: { path: MODEL },
      to: { path: `${ADAPTERS}|${FEATURES}|${APP}|${SHARED_UI}|^testing/`, pathNot: `${MODEL}|${TEST_SUPPORT}` },
    },
    {
      name: 'model-without-preact-or-backend',
      severity: 'error',
      comment: 'No Preact, no signals, no backend client in the model.',
      from: { path: MODEL },
      to: { path: `${PREACT}|^node_modules/@supabase/` },
    },
    {
      name: 'adapters-below-features',
      severity: 'error',
      comment: 'Adapters import the model and other adapters, never a feature or the app.',
      from: { path: ADAPTERS },
      to: { path: `${FEATURES}|${APP}`, pathNot: `${MODEL}|${TEST_SUPPORT}` },
    },
    {
      name: 'adapters-without-preact',
      severity: 'error',
      comment: 'Adapters render nothing.',
      from: { path: ADAPTERS },
      to: { path: '^node_modules/preact/' },
    },
    {
      name: 'shared-ui-below-features',
      severity: 'error',
      comment: 'The shared interface pieces import the model and each other only, so that every feature may use them.',
      from: { path: SHARED_UI },
      to: { path: `${ADAPTERS}|${FEATURES}|${APP}`, pathNot: `${MODEL}|${TEST_SUPPORT}` },
    },
    {
      name: 'features-apart',
      severity: 'error',
      comment: 'A feature never imports another feature: the app hands it what it needs through ports.',
      from: { path: FEATURES, pathNot: MODEL },
      to: { path: FEATURES, pathNot: `^$1/|${MODEL}|${TEST_SUPPORT}` },
    },
    {
      name: 'nothing-imports-the-app',
      severity: 'error',
      comment: 'Only the app itself imports the app.',
      from: { pathNot: APP },
      to: { path: APP },
    },
    {
      name: 'test-support-only-in-tests',
      severity: 'error',
      comment: 'Only tests, benchmarks and the test support itself use the test support.',
      from: { pathNot: `${TESTS}|${TEST_SUPPORT}` },
      to: { path: TEST_SUPPORT },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '^(dist|static)/' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    enhancedResolveOptions: { exportsFields: ['exports'], conditionNames: ['import', 'require', 'node', 'default', 'types'] },
  },
};
