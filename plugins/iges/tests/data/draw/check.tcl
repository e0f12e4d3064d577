# DRAW's batch check of the IGES files named by IGSFILE (a Tcl list, one
# file or more): the model's check list and the entity types of each.
#   IGSFILE=f.igs occt-draw-7.6 -b -f check.tcl
pload MODELING DATAEXCHANGE
xinit iges
foreach file $env(IGSFILE) {
  puts "file $file"
  if {[catch {xload $file} out]} { puts "F: xload failed: $out" }
  if {[catch {data c} out]} { puts "F: data c failed: $out" } else { puts $out }
  if {[catch {listtypes} out]} { puts "F: listtypes failed: $out" } else { puts $out }
}
