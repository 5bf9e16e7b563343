/** Warning text, of medium weight, in both themes: dark orange, a light orange in the dark one. */
export const WARN_CLASS = "font-medium text-[#9A3B12] dark:text-[#FFB38A]";
