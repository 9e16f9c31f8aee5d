// GET /health: the gateway is up; "database" says whether PostgreSQL answers.
// Always 200, so a caller can tell "gateway down" from "database down".
import { sendJson } from "../http.ts";
import type { RouteModule } from "../router.ts";

export const healthRoutes: RouteModule = ({ pool }) => {
  let lastDatabaseUp: boolean | undefined;
  return [
    {
      method: "GET",
      path: "/health",
      handler: async ({ res }) => {
        let database = false;
        let reason = "";
        try {
          await pool.query("select 1");
          database = true;
        } catch (error) {
          reason = error instanceof Error ? error.message : String(error);
        }
        // Log changes only: health is polled, and a down database would flood the log.
        if (database !== lastDatabaseUp) {
          console.log(database ? "database reachable" : `database unreachable: ${reason}`);
          lastDatabaseUp = database;
        }
        sendJson(res, 200, { status: "ok", database });
      },
    },
  ];
};
