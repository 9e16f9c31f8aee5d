import { languageRuns } from '../content/sanskrit-language';

/** Free text with its Sanskrit words marked with their language (see `languageRuns`). */
export function LanguageText({ text }: { text: string }) {
  const runs = languageRuns(text);
  if (runs.length === 1 && runs[0]?.lang === null) return <>{text}</>;
  return (
    <>
      {runs.map((run, index) =>
        run.lang === null ? (
          run.text
        ) : (
          <span key={index} lang={run.lang}>
            {run.text}
          </span>
        ),
      )}
    </>
  );
}
