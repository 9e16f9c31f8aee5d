import './offline.css';
import { PROPOSAL_TEXTS, proposalCountText } from './offline-rules';
import type { OfflineLibrary } from './offline-library';

// The first-time proposal of a device; the shell decides with `offline.proposalShown` when to mount it.
export function OfflineProposal({ offline }: { offline: OfflineLibrary }) {
  const summary = offline.summary.value;
  if (!summary) return null;
  const answering = offline.answering.value;
  const error = offline.lastError.value;
  return (
    <section class="offline-proposal" role="dialog" aria-labelledby="offline-proposal-title">
      <p class="eyebrow">{PROPOSAL_TEXTS.eyebrow}</p>
      <h2 id="offline-proposal-title">{PROPOSAL_TEXTS.title}</h2>
      <p>{PROPOSAL_TEXTS.text}</p>
      <p class="offline-proposal-count">{proposalCountText(summary.plan)}</p>
      {error && <p role="alert">{error}</p>}
      <div class="offline-proposal-actions">
        <button type="button" disabled={answering !== null} onClick={() => void offline.answerProposal(false)}>
          {PROPOSAL_TEXTS.later}
        </button>
        <button type="button" class="primary" disabled={answering !== null} onClick={() => void offline.answerProposal(true)}>
          {answering === true ? PROPOSAL_TEXTS.saving : PROPOSAL_TEXTS.accept}
        </button>
      </div>
    </section>
  );
}
