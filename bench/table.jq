# Turns the JSON of the benchmark programs (slurped) into the one table that
# scripts/bench prints.
def r(n): . * pow(10; n) | round / pow(10; n) | tostring;
def signed(n): if . >= 0 then "+" + r(n) else r(n) end;
def met(c): if c then "yes" else "**no**" end;

[.[].benchmarks[]] as $all
| def bench(prefix): [$all[] | select(.name | startswith(prefix))] | first;
  def failed(b): b == null or (b.error_occurred // false);
  def why(b): if b == null then "not run" else "error: " + b.error_message end;

  "| # | Measurement | Velkor | Baseline | Ratio | Goal | Met |",
  "|---|---|---|---|---|---|---|",

  (bench("refresh_vs_ps/0/"), bench("refresh_vs_ps/1000/")
   | . as $b
   | if failed($b) then "| 1 | refresh() vs bare `ps -A -f` | \(why($b)) | | | <= 1.15 | **no** |"
     else "| 1 | refresh() vs bare `ps -A -f`, \($b.count | r(0)) processes | \($b.velkor | r(1)) ms | \($b.baseline | r(1)) ms | \($b.ratio | r(2)) | <= 1.15 | \(if $b.count >= 1000 then met($b.ratio <= 1.15) else "(info)" end) |"
     end),

  (bench("cost_per_record/1/") as $fixed
   | [bench("cost_per_record/200/"), bench("cost_per_record/1000/"), bench("cost_per_record/5000/")] as $sizes
   | if failed($fixed) or any($sizes[]; failed(.)) then
       "| 2 | cost per record | \(why(([$fixed] + $sizes | map(select(failed(.))) | first))) | | | flat | **no** |"
     else
       ($fixed.velkor - $fixed.baseline) as $f
       | ($sizes | map(((.velkor - .baseline) - $f) * 1000 / (.count - 1))) as $per
       | "| 2 | fixed cost of a refresh (catalogue of 60 entries, one-line table), less the fake ps | \($f | r(2)) ms | \($fixed.baseline | r(1)) ms | | | (info) |",
         ($sizes | to_entries[]
          | "| 2 | cost per record, \(.value.count | r(0)) lines, half registered | \($per[.key] | r(1)) µs | \(.value.baseline | r(1)) ms | | flat | |"),
         (($per | max) / ($per | min)) as $spread
         | "| 2 | largest / smallest cost per record (200 to 5000 lines) | | | \($spread | r(2)) | <= 1.3 | \(met($spread <= 1.3)) |"
     end),

  (bench("isRegistered_vs_ListNames/") as $b
   | if failed($b) then "| 3 | isRegistered() for one scan vs one ListNames | \(why($b)) | | | <= 2 | **no** |"
     else "| 3 | isRegistered() for one scan (\($b.count | r(0)) channels, \($b.registered | r(0)) registered) vs one ListNames | \($b.velkor | r(2)) ms | \($b.baseline | r(2)) ms | \($b.ratio | r(2)) | <= 2 | \(met($b.ratio <= 2)) |"
     end),

  (bench("identity_check_vs_ps") as $b
   | if failed($b) then "| 1 | telling a listed process from a newcomer at its pid | \(why($b)) | | | | **no** |"
     else "| 1 | that check, per refresh (start time of ps) vs bare `ps -A -f`, \($b.count | r(0)) processes | \($b.velkor * 1000 | r(1)) µs | \($b.baseline | r(1)) ms | \($b.ratio | r(4)) | (info) | |",
          "| 1 | that check, per action (start time, owner of the channel) | \($b.action * 1000 | r(1)) µs | | | (info) | |"
     end),

  (bench("memory_after_refresh/") as $b
   | if failed($b) then "| 4 | resident memory after a refresh vs minimal window | \(why($b)) | | | <= 1.3 | **no** |"
     else "| 4 | VmRSS after a refresh of \($b.count | r(0)) processes vs minimal Qt window | \($b.velkor | r(1)) MiB | \($b.baseline | r(1)) MiB | \($b.ratio | r(2)) | <= 1.3 | \(met($b.ratio <= 1.3)) |",
          "| 4 | Pss, same moment | \($b.velkor_pss | r(1)) MiB | \($b.baseline_pss | r(1)) MiB | \($b.pss_ratio | r(2)) | | (info) |"
     end),

  (bench("idle_ticks") as $b
   | if failed($b) then "| 5 | CPU ticks while hidden | \(why($b)) | | | 0 | **no** |"
     else ("quiet", "missing", "unreadable", "writer_closed") as $state
       | "| 5 | CPU ticks (wake-ups) hidden for \($b.seconds | r(0)) s, kernel log \($state | sub("_"; " ")) | \($b[$state] | r(0)) (\($b[$state + "_wakeups"] | r(0))) | \($b.minimal | r(0)) (\($b.minimal_wakeups | r(0))), minimal window | | 0 | \(met($b[$state] == 0)) |"
     end),

  (bench("watcher_wakeups") as $b
   | if failed($b) then "| 10 | chord watcher wake-ups while hidden | \(why($b)) | | | 0 | **no** |"
     else ("quiet", "writer_closed", "missing", "no_folder", "unreadable", "regular_file", "a_device") as $state
       | "| 10 | chord watcher thread wake-ups hidden for \($b.seconds | r(0)) s, kernel log \($state | sub("_"; " ")) | \($b[$state] | r(0)) | | | 0 | \(met($b[$state] == 0)) |"
     end),

  (bench("registries_at_limit") as $b
   | if failed($b) then "| 11 | refresh() over registries at the size limit | \(why($b)) | | | <= 300 ms | **no** |"
     else "| 11 | refresh() over three registries at the size limit (\($b.entries | r(0)) entries) vs the test phone's | \($b.velkor | r(1)) ms | \($b.baseline | r(1)) ms | \($b.ratio // ($b.velkor / $b.baseline) | r(1)) | <= 300 ms | \(met($b.velkor <= 300)) |",
          "| 11 | peak memory that refresh raised | \($b.peak_growth | r(1)) MiB | | | <= 40 MiB | \(met($b.peak_growth >= 0 and $b.peak_growth <= 40)) |"
     end)
,

  (bench("flood_refreshes") as $b
   | if failed($b) then "| 7 | rebuilds for 1000 raise()/hide() pairs | \(why($b)) | | | <= 50, last state fresh | **no** |"
     else "| 7 | rebuilds for 1000 raise()/hide() pairs and a last raise(), settled in \($b.seconds | r(2)) s; last state shown fresh: \(if $b.fresh == 1 then "yes" else "no" end) | \($b.refreshes | r(0)) | 1000 pairs | | <= 50, fresh | \(met($b.refreshes <= 50 and $b.fresh == 1)) |"
     end),

  (bench("chord_to_fresh_lists/200/"), bench("chord_to_fresh_lists/1200/"), bench("chord_to_fresh_lists/5000/")
   | . as $b
   | if failed($b) then "| 8 | chord to the first paint of fresh lists vs bare `ps -A -f` | \(why($b)) | | | <= ps + 3 ms | **no** |"
     else ($b.count | if . <= 300 then 2 elif . <= 2000 then 3 else null end) as $goal
       | ($goal | if . then "<= ps + \(.) ms" else "<= 1.5 x the 200 figure" end) as $goalText
       | "| 8 | chord's second log line to the window's first paint of fresh lists, \($b.count | r(0)) processes, vs bare `ps -A -f` (median of \($b.rounds | r(0)) paired rounds; middle half \($b.extra_low | r(1)) to \($b.extra_high | r(1)) ms: ps's own spread) | \($b.velkor | r(1)) ms | \($b.baseline | r(1)) ms | \($b.extra | signed(1)) ms | \($goalText) | (info) |",
         (if $b.beyond_own_ps == null then "| 8 | the same, each turn less its ps's own run | not measured (needs CAP_SYS_ADMIN for the kernel's exec reports) | | | \($goalText) | **no** |"
          else "| 8 | the same rounds, each turn less its own ps's run (exec to exit, from the kernel): the cost beyond `ps` (middle half \($b.beyond_own_ps_low | r(1)) to \($b.beyond_own_ps_high | r(1)) ms; of Velkor's turn, \($b.before_ps | r(1)) ms from the line to its ps starting, \($b.after_ps | r(1)) ms from its ps ending to the end of its paint, less \($b.bare_start | r(1)) ms the bare turn takes to start its ps) | | | \($b.beyond_own_ps | signed(1)) ms | \($goalText) | \(if $goal then met($b.beyond_own_ps <= $goal) else "" end) |",
               "| 8 | Velkor's ps against the bare one, their own runs, \($b.count | r(0)) processes (median) | \($b.own_ps | r(1)) ms | \($b.bare_ps | r(1)) ms | \($b.own_ps / $b.bare_ps | r(2)) | (info) | |"
          end)
     end),

  ([bench("chord_to_fresh_lists/200/"), bench("chord_to_fresh_lists/5000/")] as [$small, $large]
   | if failed($small) or failed($large) then empty
     else ($small.beyond_own_ps // $small.extra) as $s | ($large.beyond_own_ps // $large.extra) as $l
       | ([$s, 0.1] | max) as $base
       | "| 8 | cost beyond `ps`, 5000 against 200 processes | | | \($l / $base | r(2)) | <= 1.5 | \(met($l <= 1.5 * $base)) |"
     end),

  (bench("chord_to_screen/200/0/"), bench("chord_to_screen/1200/0/"), bench("chord_to_screen/5000/0/"),
   bench("chord_to_screen/200/1/"), bench("chord_to_screen/1200/1/")
   | . as $b
   | if failed($b) then "| 8 | on the screen (Xvfb, matchbox): chord to the fresh lists | \(why($b)) | | | | **no** |"
     else ($b.one_core == 1) as $one
       | (if $one then ", Velkor and every ps on one CPU" else "" end) as $where
       | ($b.count | if $one then (if . <= 300 then 2 else 3 end) elif . <= 300 then 1.5 elif . <= 2000 then 2.5 else null end) as $goal
       | ($goal | if . then "<= ps + \(.) ms" else "<= 1.5 x the 200 figure" end) as $goalText
       | "| 8 | on the screen (Xvfb, matchbox)\($where): chord's second log line to the first frame of fresh lists, \($b.count | r(0)) processes, vs bare `ps -A -f` (median of \($b.rounds | r(0)) paired rounds; middle half \($b.extra_low | r(1)) to \($b.extra_high | r(1)) ms: ps's own spread) | \($b.velkor | r(1)) ms | \($b.baseline | r(1)) ms | \($b.extra | signed(1)) ms | \($goalText) | (info) |",
         (if $b.beyond == null then "| 8 | the same, each turn less its ps's own run | not measured (needs CAP_SYS_ADMIN for the kernel's exec reports) | | | \($goalText) | **no** |"
          else "| 8 | the same rounds\($where), each turn less its own ps's run: the cost beyond `ps` to the screen (middle half \($b.beyond_low | r(1)) to \($b.beyond_high | r(1)) ms; \($b.ps_start | r(2)) ms from the line to Velkor's ps starting, \($b.after_ps | r(1)) ms from its end to the frame, less \($b.bare_start | r(1)) ms the bare turn takes to start its ps) | | | \($b.beyond | signed(1)) ms | \($goalText) | \(if $goal then met($b.beyond <= $goal) else "" end) |",
               "| 8 | plain program (QListWidget from QProcess ps, bench/plain_task_list.cpp), same rounds\($where): the cost beyond `ps` to the screen (middle half \($b.plain_beyond_low | r(1)) to \($b.plain_beyond_high | r(1)) ms; wall: \($b.plain_extra | signed(1)) ms), against Velkor's | \($b.beyond | signed(1)) ms | \($b.plain_beyond | signed(1)) ms | | Velkor ahead | \(met($b.beyond < $b.plain_beyond)) |",
               (if $one then "| 8 | Velkor's ps against the bare one on that CPU, their own runs, \($b.count | r(0)) processes (median) | \($b.own_ps | r(1)) ms | \($b.bare_ps | r(1)) ms | \($b.own_ps / $b.bare_ps | r(2)) | (info) | |"
                else "| 8 | Velkor's ps started after the chord's second line, \($b.count | r(0)) processes (median; middle half \($b.ps_start_low | r(2)) to \($b.ps_start_high | r(2)) ms) | \($b.ps_start | r(2)) ms | | | <= 1 ms | \(met($b.ps_start <= 1)) |" end)
          end),
         "| 8 | frames of the last show's lists on the screen after the chord\($where), \($b.count | r(0)) processes (\($b.rounds | r(0)) shows; Velkor's own paint stamp \($b.stamp_to_pixels | r(2)) ms before the pixels) | \($b.old_frames | r(0)) | | | 0 | \(met($b.old_frames == 0)) |"
     end),

  ([bench("chord_to_screen/200/0/"), bench("chord_to_screen/5000/0/")] as [$small, $large]
   | if failed($small) or failed($large) or $small.beyond == null or $large.beyond == null then empty
     else ([$small.beyond, 0.1] | max) as $base
       | "| 8 | on the screen: cost beyond `ps`, 5000 against 200 processes | | | \($large.beyond / $base | r(2)) | <= 1.5 | \(met($large.beyond <= 1.5 * $base)) |"
     end),

  (bench("memory_per_record/1000/"), bench("memory_per_record/0/")
   | . as $b
   | if failed($b) then "| 12 | memory per record of short lines | \(why($b)) | | | | **no** |"
     else "| 12 | memory per record, \($b.count | r(0)) short lines (\(if $b.count > 100000 then "the 16 MiB the scan reads" else "a table" end)): at its peak in the first show / kept while hidden, over the hidden program before it | \($b.peak | r(0)) B / \($b.kept | r(0)) B | | | \(if $b.count > 100000 then "kept in all <= 64 MiB" else "" end) | \(if $b.count > 100000 then met($b.kept_total <= 64) + " (\($b.peak_total | r(0)) MiB / \($b.kept_total | r(0)) MiB)" else "(info)" end) |"
     end)
