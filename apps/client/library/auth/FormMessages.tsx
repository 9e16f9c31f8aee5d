import type { SignInForms } from './sign-in-forms';

/** The outcome of the last account action: its error, or what it did. */
export function FormMessages({ forms }: { forms: Pick<SignInForms, 'state'> }) {
  const { formError, formSuccess } = forms.state;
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
