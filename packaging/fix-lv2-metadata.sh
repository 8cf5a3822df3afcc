#!/usr/bin/env bash
# Completes the LV2 metadata that the framework generates, so the bundle validates:
# declares the state property its presets use, types the plug-in as a doap:Project for its
# maintainer and release, and lists each UI extension and feature only under the right kind.
#   fix-lv2-metadata.sh BUNDLE_DIR PLUGIN_URI
set -euo pipefail
bundle=$1 uri=$2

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
	a doap:Project .
TTL
