# DRAW's batch check of the IGES files named by IGSFILE (a Tcl list, one
# file or more): the model's check list and the entity types of each; for
# the files also named by IGSTRANSFER (optional), the shape igesbrep
# transfers: its counts of shapes and its bounding box.
#   IGSFILE=f.igs IGSTRANSFER=f.igs occt-draw-7.6 -b -f check.tcl
pload MODELING DATAEXCHANGE
xinit iges
set transfer {}
if {[info exists env(IGSTRANSFER)]} { set transfer $env(IGSTRANSFER) }
foreach file $env(IGSFILE) {
  puts "file $file"
  if {[catch {xload $file} out]} { puts "F: xload failed: $out" }
  if {[catch {data c} out]} { puts "F: data c failed: $out" } else { puts $out }
  if {[catch {listtypes} out]} { puts "F: listtypes failed: $out" } else { puts $out }
  if {[lsearch -exact $transfer $file] < 0} continue
  # A transfer that makes no shape leaves no variable: nothing to count.
  catch {unset shape}
  catch {igesbrep $file shape *}
  if {[catch {nbshapes shape} out]} { puts "transferred nothing" } else { puts $out }
  if {![catch {bounding shape} out]} { puts "box $out" }
}
