#!/usr/bin/env bash
# Completes the LV2 metadata that the framework generates, so the bundle validates:
# declares the state property its presets use, types the plug-in as a doap:Project for its
# maintainer and release, and lists each UI extension and feature only under the right kind.
# It also gives the plug-in's version where hosts read it. LV2 has no major version (the URI is
# the major version) and reserves minor version 0 for unstable development builds, which is what
# the framework writes for any x.0.z release; so, as LV2 plug-ins commonly do, release M.m.p
# (M at least 1) is minor version m + 2, micro version p, stated in manifest.ttl too, where hosts
# compare the versions of bundles with the same URI before loading anything else. The release
# itself ("1.0.0") stays the doap:revision.
#   fix-lv2-metadata.sh BUNDLE_DIR PLUGIN_URI VERSION
set -euo pipefail
bundle=$1 uri=$2 version=$3

IFS=. read -r major minor micro <<<"$version"
[ "$major" -ge 1 ] || { echo "fix-lv2-metadata: a release before 1.0.0 has no LV2 version here"; exit 1; }
lv2_minor=$(( minor + 2 )) lv2_micro=$micro
sed -i -e "s/^\tlv2:minorVersion [0-9]* ;$/\tlv2:minorVersion $lv2_minor ;/" \
       -e "s/^\tlv2:microVersion [0-9]* ;$/\tlv2:microVersion $lv2_micro ;/" "$bundle/dsp.ttl"
grep -q "lv2:minorVersion $lv2_minor ;" "$bundle/dsp.ttl" || { echo "fix-lv2-metadata: no lv2:minorVersion in dsp.ttl"; exit 1; }

awk '
    /^\tlv2:extensionData/  { kind = "data" }
    /^\tlv2:optionalFeature/ { kind = "feature" }
    /^\tlv2:requiredFeature/ || /^\topts:supportedOption/ { kind = "" }
    kind == "data" && /^\t\tui:noUserResize ,$/ { next }
    kind == "feature" && /^\t\topts:interface ,$/ { next }
    { print }
' "$bundle/ui.ttl" > "$bundle/ui.ttl.new"
mv "$bundle/ui.ttl.new" "$bundle/ui.ttl"

cat >> "$bundle/manifest.ttl" <<TTL

@prefix rdf:  <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix doap: <http://usefulinc.com/ns/doap#> .

<$uri:Program>
	a rdf:Property ;
	rdfs:label "Program" ;
	rdfs:comment "Index of the factory program a preset selects" ;
	rdfs:range xsd:int .

<$uri>
	a doap:Project ;
	lv2:minorVersion $lv2_minor ;
	lv2:microVersion $lv2_micro .
TTL
