// Texts that travel as ordinary text between the core and the page.

/** Prompt of the action that opens the search panel. */
export const SEARCH_MARKER = "__SEARCH__";

/** Prompt of the action that embeds the links of the captured text. */
export const EXTRACT_LINKS_MARKER = "__EXTRACT_LINKS__";

/** "show-floating" payload sent when the selection could not be copied. */
export const INTERACTION_FAILED_MARKER = "__windows_interaction_failed__";
