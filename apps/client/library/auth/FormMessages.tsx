import type { Shell } from '../shell/shell-state';

/** The outcome of the last account action: its error, or what it did. */
export function FormMessages({ shell }: { shell: Shell }) {
  const { formError, formSuccess } = shell.state;
  return (
    <>
      {formError.value && (
        <p class="form-error" role="alert">
          {formError.value}
        </p>
      )}
      {formSuccess.value && (
        <p class="form-success" role="status">
          {formSuccess.value}
        </p>
      )}
    </>
  );
}
