// The interface kit: shared pieces, formatters and helpers of every screen.
export { Badge, type BadgeTone } from "./Badge";
export { ColorPill } from "./ColorPill";
export { Button } from "./Button";
export { EmptyState } from "./EmptyState";
export { GuideBody, type Guide } from "./GuideBody";
export { HowItWorks } from "./HowItWorks";
export { Logo } from "./Logo";
export { DismissibleNotice, Notice } from "./Notice";
export { PageHeader } from "./PageHeader";
export { CARD_LINK, CARD_TILE, CARD_TILE_HEAD, CardMessageLine, CardTopLine, SettingsCard, type CardMessage } from "./SettingsCard";
export { folderDialog, openDialog, saveDialog } from "./dialogs";
export {
  ago_text,
  backup_overdue,
  date_text_parse,
  file_text_read,
  money_parse,
  money_text,
  money_whole_text,
  size_mb_text,
  stamp_parse,
  text_decode,
  today_text,
  when_text,
} from "./format";
export { clipboard_write, clipboard_write_png } from "./clipboard";
export { print_html } from "./print";
export { ThemeState, theme_toggle, useTheme } from "./theme";
export { markdown_plain } from "./markdown_plain";
export { day_add, day_short, day_today, month_first, month_label, month_last, month_name, month_range, week_monday } from "./days";
