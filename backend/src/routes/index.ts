// The gateway's route table: one entry per feature module.
// Auth (/auth/v1), database functions (/rest/v1/rpc/:name) and storage
// (/storage/v1/*) are added here as their modules are written.
import type { RouteModule } from "../router.ts";
import { healthRoutes } from "./health.ts";

export const routeModules: RouteModule[] = [healthRoutes];
