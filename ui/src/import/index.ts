// The page half of the importer: the file readers, the source readers and the plan builder.
export * from "./files";
export * from "./plan";
export * from "./sources";
