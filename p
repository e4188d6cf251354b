host: built-in BACnet/IP simulator serving 20 devices from 127.0.0.1:60503 up, one loopback address each
host: history h.db, settings /work/wt/i26/build/examples/settings-mode5.json
host: 20 device(s), data id 1..20, each reading its own simulated device over bacnet/ip, APDU timeout 3000 ms
host: device 1 reads 127.0.0.1:60503 (simulated device 3000000)
host: device 2 reads 127.0.0.2:60503 (simulated device 3000001)
host: device 3 reads 127.0.0.3:60503 (simulated device 3000002)
host: device 4 reads 127.0.0.4:60503 (simulated device 3000003)
host: device 5 reads 127.0.0.5:60503 (simulated device 3000004)
host: device 6 reads 127.0.0.6:60503 (simulated device 3000005)
host: device 7 reads 127.0.0.7:60503 (simulated device 3000006)
host: device 8 reads 127.0.0.8:60503 (simulated device 3000007)
host: device 9 reads 127.0.0.9:60503 (simulated device 3000008)
host: device 10 reads 127.0.0.10:60503 (simulated device 3000009)
host: device 11 reads 127.0.0.11:60503 (simulated device 3000010)
host: device 12 reads 127.0.0.12:60503 (simulated device 3000011)
host: device 13 reads 127.0.0.13:60503 (simulated device 3000012)
host: device 14 reads 127.0.0.14:60503 (simulated device 3000013)
host: device 15 reads 127.0.0.15:60503 (simulated device 3000014)
host: device 16 reads 127.0.0.16:60503 (simulated device 3000015)
host: device 17 reads 127.0.0.17:60503 (simulated device 3000016)
host: device 18 reads 127.0.0.18:60503 (simulated device 3000017)
host: device 19 reads 127.0.0.19:60503 (simulated device 3000018)
host: device 20 reads 127.0.0.20:60503 (simulated device 3000019)
host: device 1 has no history to restore
InitSetting 1 b_mode_:5
hzqr_tvkprobe3::RefreshStatus
host: device 2 has no history to restore
InitSetting 2 b_mode_:5
hzqr_tvkprobe3::RefreshStatus
host: device 3 has no history to restore
InitSetting 3 b_mode_:5
host: device 4 has no history to restore
hzqr_tvkprobe3::RefreshStatus
InitSetting 4 b_mode_:5
127.0.0.1:60503 get 0 3000367 value:21.5
host: device 5 has no history to restore
127.0.0.2:60503 get 0 3000367 value:22.5
127.0.0.3:60503 get 0 3000367 value:23.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.1:60503 get 0 3000368 value:17.5
InitSetting 5 b_mode_:5
127.0.0.2:60503 get 0 3000368 value:18.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.3:60503 get 0 3000368 value:19.5
host: device 6 has no history to restore
127.0.0.1:60503 get 0 3000369 value:55
InitSetting 6 b_mode_:5
127.0.0.2:60503 get 0 3000369 value:56
127.0.0.1:60503 get 0 3000370 value:96.25
host: device 7 has no history to restore
hzqr_tvkprobe3::RefreshStatus
127.0.0.3:60503 get 0 3000369 value:57
InitSetting 7 b_mode_:5
host: device 1 SendSP 5156: data id 1, values 21.5 17.5 55 96.25, collected 2026-12-31 23:58:08
rvSize is 0
127.0.0.2:60503 get 0 3000370 value:97.25
host: device 1 DoBatchCheckThreshold 0 rule(s)
127.0.0.5:60503 get 0 3000367 value:25.5
host: device 2 SendSP 5156: data id 2, values 22.5 18.5 56 97.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 2 DoBatchCheckThreshold 0 rule(s)
127.0.0.4:60503 get 0 3000367 value:24.5
127.0.0.6:60503 get 0 3000367 value:26.5
host: device 8 has no history to restore
127.0.0.5:60503 get 0 3000368 value:21.5
hzqr_tvkprobe3::RefreshStatus
InitSetting 8 b_mode_:5
127.0.0.4:60503 get 0 3000368 value:20.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.3:60503 get 0 3000370 value:98.25
127.0.0.6:60503 get 0 3000368 value:22.5
127.0.0.5:60503 get 0 3000369 value:59
host: device 3 SendSP 5156: data id 3, values 23.5 19.5 57 98.25, collected 2026-12-31 23:58:08
host: device 9 has no history to restore
rvSize is 0
host: device 3 DoBatchCheckThreshold 0 rule(s)
127.0.0.6:60503 get 0 3000369 value:60
127.0.0.4:60503 get 0 3000369 value:58
InitSetting 9 b_mode_:5
127.0.0.5:60503 get 0 3000370 value:100.25
host: device 5 SendSP 5156: data id 5, values 25.5 21.5 59 100.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 5 DoBatchCheckThreshold 0 rule(s)
hzqr_tvkprobe3::RefreshStatus
host: device 10 has no history to restore
127.0.0.7:60503 get 0 3000367 value:27.5
127.0.0.6:60503 get 0 3000370 value:101.25
host: device 6 SendSP 5156: data id 6, values 26.5 22.5 60 101.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 6 DoBatchCheckThreshold 0 rule(s)
127.0.0.4:60503 get 0 3000370 value:99.25
host: device 4 SendSP 5156: data id 4, values 24.5 20.5 58 99.25, collected 2026-12-31 23:58:08
rvSize is 0
InitSetting 10 b_mode_:5
host: device 4 DoBatchCheckThreshold 0 rule(s)
hzqr_tvkprobe3::RefreshStatus
127.0.0.7:60503 get 0 3000368 value:23.5
127.0.0.8:60503 get 0 3000367 value:28.5
127.0.0.9:60503 get 0 3000367 value:29.5
127.0.0.10:60503 get 0 3000367 value:30.5
127.0.0.7:60503 get 0 3000369 value:61
127.0.0.8:60503 get 0 3000368 value:24.5
host: device 1 history saved as row 1
host: device 2 history saved as row 2
host: device 11 has no history to restore
127.0.0.9:60503 get 0 3000368 value:25.5
127.0.0.10:60503 get 0 3000368 value:26.5
InitSetting 11 b_mode_:5
127.0.0.7:60503 get 0 3000370 value:102.25
host: device 7 SendSP 5156: data id 7, values 27.5 23.5 61 102.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 7 DoBatchCheckThreshold 0 rule(s)
hzqr_tvkprobe3::RefreshStatus
127.0.0.8:60503 get 0 3000369 value:62
host: device 12 has no history to restore
InitSetting 12 b_mode_:5
127.0.0.9:60503 get 0 3000369 value:63
hzqr_tvkprobe3::RefreshStatus
127.0.0.10:60503 get 0 3000369 value:64
host: device 13 has no history to restore
127.0.0.8:60503 get 0 3000370 value:103.25
host: device 8 SendSP 5156: data id 8, values 28.5 24.5 62 103.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 8 DoBatchCheckThreshold 0 rule(s)
InitSetting 13 b_mode_:5
127.0.0.11:60503 get 0 3000367 value:31.5
hzqr_tvkprobe3::RefreshStatus
host: device 14 has no history to restore
127.0.0.10:60503 get 0 3000370 value:105.25
host: device 10 SendSP 5156: data id 10, values 30.5 26.5 64 105.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 10 DoBatchCheckThreshold 0 rule(s)
InitSetting 14 b_mode_:5
127.0.0.12:60503 get 0 3000367 value:32.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.9:60503 get 0 3000370 value:104.25
host: device 9 SendSP 5156: data id 9, values 29.5 25.5 63 104.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 9 DoBatchCheckThreshold 0 rule(s)
host: device 15 has no history to restore
127.0.0.11:60503 get 0 3000368 value:27.5
127.0.0.13:60503 get 0 3000367 value:33.5
127.0.0.12:60503 get 0 3000368 value:28.5
InitSetting 15 b_mode_:5
hzqr_tvkprobe3::RefreshStatus
host: device 16 has no history to restore
127.0.0.14:60503 get 0 3000367 value:34.5
127.0.0.11:60503 get 0 3000369 value:65
InitSetting 16 b_mode_:5
127.0.0.13:60503 get 0 3000368 value:29.5
127.0.0.12:60503 get 0 3000369 value:66
hzqr_tvkprobe3::RefreshStatus
host: device 17 has no history to restore
127.0.0.15:60503 get 0 3000367 value:35.5
127.0.0.11:60503 get 0 3000370 value:106.25
host: device 11 SendSP 5156: data id 11, values 31.5 27.5 65 106.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 11 DoBatchCheckThreshold 0 rule(s)
127.0.0.14:60503 get 0 3000368 value:30.5
127.0.0.13:60503 get 0 3000369 value:67
InitSetting 17 b_mode_:5
127.0.0.12:60503 get 0 3000370 value:107.25
host: device 12 SendSP 5156: data id 12, values 32.5 28.5 66 107.25, collected 2026-12-31 23:58:08
rvSize is 0
hzqr_tvkprobe3::RefreshStatus
host: device 12 DoBatchCheckThreshold 0 rule(s)
127.0.0.15:60503 get 0 3000368 value:31.5
host: device 18 has no history to restore
127.0.0.16:60503 get 0 3000367 value:36.5
127.0.0.14:60503 get 0 3000369 value:68
127.0.0.13:60503 get 0 3000370 value:108.25
host: device 13 SendSP 5156: data id 13, values 33.5 29.5 67 108.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 13 DoBatchCheckThreshold 0 rule(s)
127.0.0.15:60503 get 0 3000369 value:69
InitSetting 18 b_mode_:5
127.0.0.16:60503 get 0 3000368 value:32.5
127.0.0.14:60503 get 0 3000370 value:109.25
host: device 14 SendSP 5156: data id 14, values 34.5 30.5 68 109.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 14 DoBatchCheckThreshold 0 rule(s)
hzqr_tvkprobe3::RefreshStatus
host: device 19 has no history to restore
127.0.0.15:60503 get 0 3000370 value:110.25
host: device 15 SendSP 5156: data id 15, values 35.5 31.5 69 110.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 15 DoBatchCheckThreshold 0 rule(s)
127.0.0.16:60503 get 0 3000369 value:70
InitSetting 19 b_mode_:5
host: device 20 has no history to restore
127.0.0.17:60503 get 0 3000367 value:37.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.18:60503 get 0 3000367 value:38.5
InitSetting 20 b_mode_:5
127.0.0.16:60503 get 0 3000370 value:111.25
host: device 16 SendSP 5156: data id 16, values 36.5 32.5 70 111.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 16 DoBatchCheckThreshold 0 rule(s)
hzqr_tvkprobe3::RefreshStatus
127.0.0.17:60503 get 0 3000368 value:33.5
127.0.0.18:60503 get 0 3000368 value:34.5
127.0.0.20:60503 get 0 3000367 value:40.5
127.0.0.19:60503 get 0 3000367 value:39.5
127.0.0.17:60503 get 0 3000369 value:71
127.0.0.18:60503 get 0 3000369 value:72
127.0.0.20:60503 get 0 3000368 value:36.5
127.0.0.19:60503 get 0 3000368 value:35.5
127.0.0.17:60503 get 0 3000370 value:112.25
127.0.0.20:60503 get 0 3000369 value:74
host: device 17 SendSP 5156: data id 17, values 37.5 33.5 71 112.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 17 DoBatchCheckThreshold 0 rule(s)
127.0.0.18:60503 get 0 3000370 value:113.25
host: device 18 SendSP 5156: data id 18, values 38.5 34.5 72 113.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 18 DoBatchCheckThreshold 0 rule(s)
127.0.0.19:60503 get 0 3000369 value:73
127.0.0.20:60503 get 0 3000370 value:115.25
host: device 20 SendSP 5156: data id 20, values 40.5 36.5 74 115.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 20 DoBatchCheckThreshold 0 rule(s)
127.0.0.19:60503 get 0 3000370 value:114.25
host: device 19 SendSP 5156: data id 19, values 39.5 35.5 73 114.25, collected 2026-12-31 23:58:08
rvSize is 0
host: device 19 DoBatchCheckThreshold 0 rule(s)
host: device 3 history saved as row 3
host: device 5 history saved as row 4
host: device 6 history saved as row 5
host: device 4 history saved as row 6
host: device 7 history saved as row 7
host: device 8 history saved as row 8
host: device 10 history saved as row 9
host: device 9 history saved as row 10
host: device 11 history saved as row 11
host: device 12 history saved as row 12
host: device 13 history saved as row 13
host: device 14 history saved as row 14
host: device 15 history saved as row 15
host: device 16 history saved as row 16
host: device 17 history saved as row 17
host: device 18 history saved as row 18
host: device 20 history saved as row 19
host: device 19 history saved as row 20
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
127.0.0.3:60503 get 0 3000367 value:23.5
127.0.0.2:60503 get 0 3000367 value:22.5
127.0.0.5:60503 get 0 3000367 value:25.5
127.0.0.1:60503 get 0 3000367 value:21.5
127.0.0.4:60503 get 0 3000367 value:24.5
127.0.0.6:60503 get 0 3000367 value:26.5
127.0.0.3:60503 get 0 3000368 value:19.5
127.0.0.5:60503 get 0 3000368 value:21.5
127.0.0.1:60503 get 0 3000368 value:17.5
127.0.0.4:60503 get 0 3000368 value:20.5
127.0.0.3:60503 get 0 3000369 value:57
hzqr_tvkprobe3::RefreshStatus
127.0.0.6:60503 get 0 3000368 value:22.5
127.0.0.5:60503 get 0 3000369 value:59
127.0.0.2:60503 get 0 3000368 value:18.5
127.0.0.1:60503 get 0 3000369 value:55
127.0.0.4:60503 get 0 3000369 value:58
127.0.0.3:60503 get 0 3000370 value:98.25
host: device 3 SendSP 5156: data id 3, values 23.5 19.5 57 98.25, collected 2026-12-31 23:58:13
rvSize is 0
127.0.0.6:60503 get 0 3000369 value:60
host: device 3 DoBatchCheckThreshold 0 rule(s)
127.0.0.5:60503 get 0 3000370 value:100.25
hzqr_tvkprobe3::RefreshStatus
host: device 5 SendSP 5156: data id 5, values 25.5 21.5 59 100.25, collected 2026-12-31 23:58:13
127.0.0.4:60503 get 0 3000370 value:99.25
rvSize is 0
host: device 5 DoBatchCheckThreshold 0 rule(s)
host: device 4 SendSP 5156: data id 4, values 24.5 20.5 58 99.25, collected 2026-12-31 23:58:13
127.0.0.2:60503 get 0 3000369 value:56
rvSize is 0
host: device 4 DoBatchCheckThreshold 0 rule(s)
127.0.0.1:60503 get 0 3000370 value:96.25
127.0.0.7:60503 get 0 3000367 value:27.5
host: device 1 SendSP 5156: data id 1, values 21.5 17.5 55 96.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 1 DoBatchCheckThreshold 0 rule(s)
127.0.0.8:60503 get 0 3000367 value:28.5
127.0.0.2:60503 get 0 3000370 value:97.25
127.0.0.6:60503 get 0 3000370 value:101.25
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
host: device 6 SendSP 5156: data id 6, values 26.5 22.5 60 101.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 6 DoBatchCheckThreshold 0 rule(s)
host: device 2 SendSP 5156: data id 2, values 22.5 18.5 56 97.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 2 DoBatchCheckThreshold 0 rule(s)
127.0.0.7:60503 get 0 3000368 value:23.5
127.0.0.8:60503 get 0 3000368 value:24.5
127.0.0.9:60503 get 0 3000367 value:29.5
host: device 3 history saved as row 21
host: device 5 history saved as row 22
127.0.0.10:60503 get 0 3000367 value:30.5
127.0.0.7:60503 get 0 3000369 value:61
127.0.0.8:60503 get 0 3000369 value:62
127.0.0.9:60503 get 0 3000368 value:25.5
127.0.0.10:60503 get 0 3000368 value:26.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.8:60503 get 0 3000370 value:103.25
host: device 8 SendSP 5156: data id 8, values 28.5 24.5 62 103.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 8 DoBatchCheckThreshold 0 rule(s)
127.0.0.9:60503 get 0 3000369 value:63
127.0.0.10:60503 get 0 3000369 value:64
127.0.0.7:60503 get 0 3000370 value:102.25
hzqr_tvkprobe3::RefreshStatus
host: device 7 SendSP 5156: data id 7, values 27.5 23.5 61 102.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 7 DoBatchCheckThreshold 0 rule(s)
127.0.0.9:60503 get 0 3000370 value:104.25
host: device 9 SendSP 5156: data id 9, values 29.5 25.5 63 104.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 9 DoBatchCheckThreshold 0 rule(s)
127.0.0.10:60503 get 0 3000370 value:105.25
host: device 10 SendSP 5156: data id 10, values 30.5 26.5 64 105.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 10 DoBatchCheckThreshold 0 rule(s)
127.0.0.12:60503 get 0 3000367 value:32.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.11:60503 get 0 3000367 value:31.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.12:60503 get 0 3000368 value:28.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.13:60503 get 0 3000367 value:33.5
127.0.0.11:60503 get 0 3000368 value:27.5
127.0.0.14:60503 get 0 3000367 value:34.5
127.0.0.12:60503 get 0 3000369 value:66
127.0.0.15:60503 get 0 3000367 value:35.5
127.0.0.13:60503 get 0 3000368 value:29.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.11:60503 get 0 3000369 value:65
127.0.0.14:60503 get 0 3000368 value:30.5
127.0.0.12:60503 get 0 3000370 value:107.25
host: device 12 SendSP 5156: data id 12, values 32.5 28.5 66 107.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 12 DoBatchCheckThreshold 0 rule(s)
127.0.0.15:60503 get 0 3000368 value:31.5
127.0.0.13:60503 get 0 3000369 value:67
127.0.0.16:60503 get 0 3000367 value:36.5
127.0.0.11:60503 get 0 3000370 value:106.25
host: device 11 SendSP 5156: data id 11, values 31.5 27.5 65 106.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 11 DoBatchCheckThreshold 0 rule(s)
127.0.0.15:60503 get 0 3000369 value:69
127.0.0.13:60503 get 0 3000370 value:108.25
127.0.0.16:60503 get 0 3000368 value:32.5
127.0.0.14:60503 get 0 3000369 value:68
host: device 13 SendSP 5156: data id 13, values 33.5 29.5 67 108.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 13 DoBatchCheckThreshold 0 rule(s)
127.0.0.15:60503 get 0 3000370 value:110.25
host: device 15 SendSP 5156: data id 15, values 35.5 31.5 69 110.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 15 DoBatchCheckThreshold 0 rule(s)
127.0.0.16:60503 get 0 3000369 value:70
127.0.0.14:60503 get 0 3000370 value:109.25
host: device 14 SendSP 5156: data id 14, values 34.5 30.5 68 109.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 14 DoBatchCheckThreshold 0 rule(s)
127.0.0.16:60503 get 0 3000370 value:111.25
host: device 16 SendSP 5156: data id 16, values 36.5 32.5 70 111.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 16 DoBatchCheckThreshold 0 rule(s)
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
127.0.0.18:60503 get 0 3000367 value:38.5
127.0.0.20:60503 get 0 3000367 value:40.5
127.0.0.19:60503 get 0 3000367 value:39.5
127.0.0.17:60503 get 0 3000367 value:37.5
127.0.0.18:60503 get 0 3000368 value:34.5
127.0.0.19:60503 get 0 3000368 value:35.5
127.0.0.20:60503 get 0 3000368 value:36.5
127.0.0.17:60503 get 0 3000368 value:33.5
127.0.0.18:60503 get 0 3000369 value:72
127.0.0.19:60503 get 0 3000369 value:73
127.0.0.20:60503 get 0 3000369 value:74
127.0.0.17:60503 get 0 3000369 value:71
127.0.0.18:60503 get 0 3000370 value:113.25
host: device 18 SendSP 5156: data id 18, values 38.5 34.5 72 113.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 18 DoBatchCheckThreshold 0 rule(s)
127.0.0.19:60503 get 0 3000370 value:114.25
host: device 19 SendSP 5156: data id 19, values 39.5 35.5 73 114.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 19 DoBatchCheckThreshold 0 rule(s)
127.0.0.20:60503 get 0 3000370 value:115.25
host: device 20 SendSP 5156: data id 20, values 40.5 36.5 74 115.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 20 DoBatchCheckThreshold 0 rule(s)
127.0.0.17:60503 get 0 3000370 value:112.25
host: device 17 SendSP 5156: data id 17, values 37.5 33.5 71 112.25, collected 2026-12-31 23:58:13
rvSize is 0
host: device 17 DoBatchCheckThreshold 0 rule(s)
host: device 1 history saved as row 23
host: device 4 history saved as row 24
host: device 6 history saved as row 25
host: device 2 history saved as row 26
host: device 8 history saved as row 27
host: device 7 history saved as row 28
host: device 9 history saved as row 29
host: device 10 history saved as row 30
host: device 12 history saved as row 31
host: device 11 history saved as row 32
host: device 13 history saved as row 33
host: device 15 history saved as row 34
host: device 14 history saved as row 35
host: device 16 history saved as row 36
host: device 18 history saved as row 37
host: device 19 history saved as row 38
host: device 20 history saved as row 39
host: device 17 history saved as row 40
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
127.0.0.5:60503 get 0 3000367 value:25.5
hzqr_tvkprobe3::RefreshStatus
hzqr_tvkprobe3::RefreshStatus
127.0.0.6:60503 get 0 3000367 value:26.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.4:60503 get 0 3000367 value:24.5
127.0.0.1:60503 get 0 3000367 value:21.5
127.0.0.3:60503 get 0 3000367 value:23.5
127.0.0.6:60503 get 0 3000368 value:22.5
127.0.0.2:60503 get 0 3000367 value:22.5
127.0.0.8:60503 get 0 3000367 value:28.5
127.0.0.5:60503 get 0 3000368 value:21.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.9:60503 get 0 3000367 value:29.5
127.0.0.7:60503 get 0 3000367 value:27.5
127.0.0.4:60503 get 0 3000368 value:20.5
127.0.0.1:60503 get 0 3000368 value:17.5
127.0.0.10:60503 get 0 3000367 value:30.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.3:60503 get 0 3000368 value:19.5
127.0.0.2:60503 get 0 3000368 value:18.5
127.0.0.6:60503 get 0 3000369 value:60
hzqr_tvkprobe3::RefreshStatus
127.0.0.8:60503 get 0 3000368 value:24.5
127.0.0.5:60503 get 0 3000369 value:59
hzqr_tvkprobe3::RefreshStatus
127.0.0.12:60503 get 0 3000367 value:32.5
127.0.0.7:60503 get 0 3000368 value:23.5
127.0.0.4:60503 get 0 3000369 value:58
hzqr_tvkprobe3::RefreshStatus
127.0.0.9:60503 get 0 3000368 value:25.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.1:60503 get 0 3000369 value:55
127.0.0.10:60503 get 0 3000368 value:26.5
127.0.0.3:60503 get 0 3000369 value:57
127.0.0.15:60503 get 0 3000367 value:35.5
127.0.0.10:60503 get 0 3000369 value:64
127.0.0.1:60503 get 0 3000370 value:96.25
127.0.0.11:60503 get 0 3000367 value:31.5
host: device 1 SendSP 5156: data id 1, values 21.5 17.5 55 96.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 1 DoBatchCheckThreshold 0 rule(s)
127.0.0.2:60503 get 0 3000369 value:56
127.0.0.6:60503 get 0 3000370 value:101.25
host: device 6 SendSP 5156: data id 6, values 26.5 22.5 60 101.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 6 DoBatchCheckThreshold 0 rule(s)
127.0.0.13:60503 get 0 3000367 value:33.5
127.0.0.8:60503 get 0 3000369 value:62
127.0.0.4:60503 get 0 3000370 value:99.25
host: device 4 SendSP 5156: data id 4, values 24.5 20.5 58 99.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 4 DoBatchCheckThreshold 0 rule(s)
127.0.0.5:60503 get 0 3000370 value:100.25
host: device 5 SendSP 5156: data id 5, values 25.5 21.5 59 100.25, collected 2026-12-31 23:58:18
hzqr_tvkprobe3::RefreshStatus
rvSize is 0
host: device 5 DoBatchCheckThreshold 0 rule(s)
127.0.0.12:60503 get 0 3000368 value:28.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.7:60503 get 0 3000369 value:61
hzqr_tvkprobe3::RefreshStatus
127.0.0.9:60503 get 0 3000369 value:63
127.0.0.14:60503 get 0 3000367 value:34.5
127.0.0.16:60503 get 0 3000367 value:36.5
127.0.0.15:60503 get 0 3000368 value:31.5
127.0.0.11:60503 get 0 3000368 value:27.5
hzqr_tvkprobe3::RefreshStatus
127.0.0.14:60503 get 0 3000368 value:30.5
127.0.0.3:60503 get 0 3000370 value:98.25
host: device 3 SendSP 5156: data id 3, values 23.5 19.5 57 98.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 3 DoBatchCheckThreshold 0 rule(s)
127.0.0.10:60503 get 0 3000370 value:105.25
host: device 10 SendSP 5156: data id 10, values 30.5 26.5 64 105.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 10 DoBatchCheckThreshold 0 rule(s)
127.0.0.9:60503 get 0 3000370 value:104.25
host: device 9 SendSP 5156: data id 9, values 29.5 25.5 63 104.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 9 DoBatchCheckThreshold 0 rule(s)
127.0.0.7:60503 get 0 3000370 value:102.25
host: device 7 SendSP 5156: data id 7, values 27.5 23.5 61 102.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 7 DoBatchCheckThreshold 0 rule(s)
127.0.0.12:60503 get 0 3000369 value:66
127.0.0.2:60503 get 0 3000370 value:97.25
host: device 2 SendSP 5156: data id 2, values 22.5 18.5 56 97.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 2 DoBatchCheckThreshold 0 rule(s)
127.0.0.16:60503 get 0 3000368 value:32.5
127.0.0.8:60503 get 0 3000370 value:103.25
host: device 8 SendSP 5156: data id 8, values 28.5 24.5 62 103.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 8 DoBatchCheckThreshold 0 rule(s)
127.0.0.11:60503 get 0 3000369 value:65
127.0.0.13:60503 get 0 3000368 value:29.5
127.0.0.19:60503 get 0 3000367 value:39.5
127.0.0.17:60503 get 0 3000367 value:37.5
127.0.0.20:60503 get 0 3000367 value:40.5
127.0.0.15:60503 get 0 3000369 value:69
127.0.0.18:60503 get 0 3000367 value:38.5
127.0.0.16:60503 get 0 3000369 value:70
127.0.0.12:60503 get 0 3000370 value:107.25
host: device 12 SendSP 5156: data id 12, values 32.5 28.5 66 107.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 12 DoBatchCheckThreshold 0 rule(s)
127.0.0.14:60503 get 0 3000369 value:68
127.0.0.13:60503 get 0 3000369 value:67
127.0.0.11:60503 get 0 3000370 value:106.25
host: device 11 SendSP 5156: data id 11, values 31.5 27.5 65 106.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 11 DoBatchCheckThreshold 0 rule(s)
127.0.0.19:60503 get 0 3000368 value:35.5
127.0.0.20:60503 get 0 3000368 value:36.5
127.0.0.17:60503 get 0 3000368 value:33.5
127.0.0.15:60503 get 0 3000370 value:110.25
host: device 15 SendSP 5156: data id 15, values 35.5 31.5 69 110.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 15 DoBatchCheckThreshold 0 rule(s)
127.0.0.18:60503 get 0 3000368 value:34.5
127.0.0.16:60503 get 0 3000370 value:111.25
host: device 16 SendSP 5156: data id 16, values 36.5 32.5 70 111.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 16 DoBatchCheckThreshold 0 rule(s)
127.0.0.14:60503 get 0 3000370 value:109.25
host: device 14 SendSP 5156: data id 14, values 34.5 30.5 68 109.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 14 DoBatchCheckThreshold 0 rule(s)
127.0.0.13:60503 get 0 3000370 value:108.25
host: device 13 SendSP 5156: data id 13, values 33.5 29.5 67 108.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 13 DoBatchCheckThreshold 0 rule(s)
127.0.0.19:60503 get 0 3000369 value:73
127.0.0.20:60503 get 0 3000369 value:74
127.0.0.18:60503 get 0 3000369 value:72
127.0.0.17:60503 get 0 3000369 value:71
127.0.0.19:60503 get 0 3000370 value:114.25
host: device 19 SendSP 5156: data id 19, values 39.5 35.5 73 114.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 19 DoBatchCheckThreshold 0 rule(s)
127.0.0.20:60503 get 0 3000370 value:115.25
host: device 20 SendSP 5156: data id 20, values 40.5 36.5 74 115.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 20 DoBatchCheckThreshold 0 rule(s)
127.0.0.18:60503 get 0 3000370 value:113.25
host: device 18 SendSP 5156: data id 18, values 38.5 34.5 72 113.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 18 DoBatchCheckThreshold 0 rule(s)
127.0.0.17:60503 get 0 3000370 value:112.25
host: device 17 SendSP 5156: data id 17, values 37.5 33.5 71 112.25, collected 2026-12-31 23:58:18
rvSize is 0
host: device 17 DoBatchCheckThreshold 0 rule(s)
host: device 1 history saved as row 41
host: device 6 history saved as row 42
host: device 4 history saved as row 43
host: device 5 history saved as row 44
host: device 3 history saved as row 45
host: device 10 history saved as row 46
host: device 9 history saved as row 47
host: device 7 history saved as row 48
host: device 2 history saved as row 49
host: device 8 history saved as row 50
host: device 12 history saved as row 51
host: device 11 history saved as row 52
host: device 15 history saved as row 53
host: device 16 history saved as row 54
host: device 14 history saved as row 55
host: device 13 history saved as row 56
host: device 19 history saved as row 57
host: device 20 history saved as row 58
host: device 18 history saved as row 59
host: device 17 history saved as row 60
host: stopping on SIGINT; a second SIGINT ends ktohost at once
host: stopped by SIGINT
host: device 1: 3 round(s), 0 failed pass(es), last values 21.5 17.5 55 96.25
host: device 2: 3 round(s), 0 failed pass(es), last values 22.5 18.5 56 97.25
host: device 3: 3 round(s), 0 failed pass(es), last values 23.5 19.5 57 98.25
host: device 4: 3 round(s), 0 failed pass(es), last values 24.5 20.5 58 99.25
host: device 5: 3 round(s), 0 failed pass(es), last values 25.5 21.5 59 100.25
host: device 6: 3 round(s), 0 failed pass(es), last values 26.5 22.5 60 101.25
host: device 7: 3 round(s), 0 failed pass(es), last values 27.5 23.5 61 102.25
host: device 8: 3 round(s), 0 failed pass(es), last values 28.5 24.5 62 103.25
host: device 9: 3 round(s), 0 failed pass(es), last values 29.5 25.5 63 104.25
host: device 10: 3 round(s), 0 failed pass(es), last values 30.5 26.5 64 105.25
host: device 11: 3 round(s), 0 failed pass(es), last values 31.5 27.5 65 106.25
host: device 12: 3 round(s), 0 failed pass(es), last values 32.5 28.5 66 107.25
host: device 13: 3 round(s), 0 failed pass(es), last values 33.5 29.5 67 108.25
host: device 14: 3 round(s), 0 failed pass(es), last values 34.5 30.5 68 109.25
host: device 15: 3 round(s), 0 failed pass(es), last values 35.5 31.5 69 110.25
host: device 16: 3 round(s), 0 failed pass(es), last values 36.5 32.5 70 111.25
host: device 17: 3 round(s), 0 failed pass(es), last values 37.5 33.5 71 112.25
host: device 18: 3 round(s), 0 failed pass(es), last values 38.5 34.5 72 113.25
host: device 19: 3 round(s), 0 failed pass(es), last values 39.5 35.5 73 114.25
host: device 20: 3 round(s), 0 failed pass(es), last values 40.5 36.5 74 115.25
