// Entry point of the gateway: `npm start`, or scripts/start.sh in the background.
import { loadConfig, redactUrl } from "./config.ts";
import { createGateway } from "./server.ts";

async function main(): Promise<void> {
  const config = loadConfig();
  const gateway = createGateway(config);
  try {
    await gateway.listen();
  } catch (error) {
    const code = (error as NodeJS.ErrnoException).code;
    const why = code === "EADDRINUSE" ? "the port is already in use" : (error as Error).message;
    console.error(`cannot listen on ${config.host}:${config.port}: ${why}`);
    await gateway.pool.end();
    process.exitCode = 1;
    return;
  }
  console.log(
    `Vorameline backend gateway listening on http://${config.host}:${config.port} ` +
      `(database ${redactUrl(config.databaseUrl)})`,
  );

  let stopping = false;
  const stop = (signal: NodeJS.Signals) => {
    if (stopping) {
      // A second signal means "now": don't wait for slow requests.
      console.log(`${signal} again, exiting at once`);
      process.exit(1);
    }
    stopping = true;
    console.log(`${signal} received, stopping`);
    gateway.close().then(
      () => console.log("stopped"),
      (error: unknown) => {
        console.error(`error while stopping: ${(error as Error).message}`);
        process.exitCode = 1;
      },
    );
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
}

main().catch((error: unknown) => {
  console.error(error instanceof Error ? error.message : String(error));
  process.exitCode = 1;
});
