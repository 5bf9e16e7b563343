/** The page's own version, as the scope label and its tooltip show it. */
export const PAGE_VERSION = "0.3.1";
