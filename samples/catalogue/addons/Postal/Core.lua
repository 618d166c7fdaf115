-- Postal: sample add-on of the Veltro catalogue.
local addonName, ns = ...
PostalDB = PostalDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Postal loaded") end)
