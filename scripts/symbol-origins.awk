#!/usr/bin/awk -f
# Reads `nm --size-sort -C -t d` output and prints the total size of the
# symbols of each origin: the standard library, each Boost library, JsonCpp,
# and the plug-in's own code for everything else.
{
    size = $1 + 0
    $1 = ""; $2 = ""
    name = $0
    gsub(/\(anonymous namespace\)/, "anonymous", name)
    sub(/\(.*/, "", name)
    while (gsub(/<[^<>]*>/, "", name)) {}
    count = split(name, words, " ")
    qualified = words[count]
    split(qualified, scope, "::")
    if (scope[1] == "std" || scope[1] == "__gnu_cxx" || scope[1] == "__cxxabiv1") origin = "C++ standard library"
    else if (scope[1] == "boost") origin = "boost::" scope[2]
    else if (scope[1] == "Json") origin = "JsonCpp"
    else origin = "plug-in"
    total[origin] += size
}
END {
    for (origin in total) print total[origin] "\t" origin
}
