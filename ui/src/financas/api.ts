// The ledger commands the Finanças screen calls, typed.
import { command_call } from "../bridge/command";
import type { FinanceNames, ProjectRef, Tx } from "./ledger";
import type { ImportSummary, RowOutlook, StatementRow } from "./statement";

export const finance_list = (scope: string, from: string, to: string) => command_call<Tx[]>("finance_list", { scope, from, to });
export const finance_overdue = (scope: string, today: string) => command_call<Tx[]>("finance_overdue", { scope, today });
export const finance_names = (scope: string) => command_call<FinanceNames>("finance_names", { scope });
export const finance_save = (tx: Tx) => command_call<number>("finance_save", { tx });
export const finance_paid = (id: number, day: string | null) => command_call<null>("finance_paid", { id, day });
export const finance_delete = (id: number) => command_call<null>("finance_delete", { id });
export const finance_projects = () => command_call<ProjectRef[]>("projects_list");

export interface ImportRowOut {
  date: string;
  description: string;
  amount: number;
  key: string;
  matchId: number | null;
}

export const finance_import = (scope: string, account: string, rows: ImportRowOut[]) =>
  command_call<ImportSummary>("finance_import", { scope, account, rows });

export const finance_import_preview = (scope: string, rows: StatementRow[]) =>
  command_call<RowOutlook[]>("finance_import_preview", { scope, rows });
