import type { CompatibilityState } from '../backend/compatibility';
import { updateBannerOf, type UpdateController } from './update-controller';
import './update-banner.css';

// The banner above the member's space that offers, follows and finishes an update.
export function UpdateBanner({ controller, compatibility }: { controller: UpdateController; compatibility: CompatibilityState }) {
  const banner = updateBannerOf(controller.runtime, controller.state.value, controller.postponedVersion.value, compatibility);
  if (!banner) return null;

  const actions: Record<string, () => void> = {
    'Plus tard': () => controller.postpone(),
    'Mettre à jour': () => void controller.download(),
    'Installer et redémarrer': () => void controller.install(),
    Réessayer: () => void controller.retry(),
  };

  return (
    <section class="update-banner" role="status">
      <div class="update-banner-body">
        <strong class="update-banner-title">{banner.title}</strong>
        {banner.text && <p class="update-banner-text">{banner.text}</p>}
        {banner.version && <p class="update-banner-version">{`Version ${banner.version}`}</p>}
        {banner.progress === 'indeterminate' && <progress aria-label={banner.title} />}
        {typeof banner.progress === 'number' && (
          <progress aria-label={banner.title} max={100} value={banner.progress}>
            {`${banner.progress}\u202f%`}
          </progress>
        )}
      </div>
      {banner.actions.length > 0 && (
        <div class="update-banner-actions">
          {banner.actions.map((label, index) => (
            <button key={label} type="button" class={index === banner.actions.length - 1 ? 'primary' : undefined} onClick={actions[label]}>
              {label}
            </button>
          ))}
        </div>
      )}
    </section>
  );
}
