// The gateway's route table: one entry per feature module.
import type { RouteModule } from "../router.ts";
import { authRoutes } from "./auth.ts";
import { healthRoutes } from "./health.ts";
import { rpcRoutes } from "./rpc.ts";
import { storageRoutes } from "./storage.ts";
import { updateRoutes } from "./updates.ts";

export const routeModules: RouteModule[] = [healthRoutes, authRoutes, rpcRoutes, storageRoutes, updateRoutes];
